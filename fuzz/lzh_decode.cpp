// Arbitrary bytes as a compressed stream. Every byte sequence is a stream, so
// the run must end, stay inside its buffers (the sanitizers watch), keep the
// callback contract (and stop reading at the first end), and expand exactly
// as the plain reference decoder does.
#include "LzhFuzzHarness.h"
#include "ReferenceCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const lzhfuzz::Bytes output = lzhfuzz::Run(&LZHDecode, data, size);
    if (lzhfuzz::ReadsAfterEnd != 0)
        lzhfuzz::Fail("the decoder asked for more input after the end");
    if (output != lzhtest::ReferenceDecode(lzhtest::Bytes(data, data + size)))
        lzhfuzz::Fail("output differs from the reference decoder");
    return 0;
}
