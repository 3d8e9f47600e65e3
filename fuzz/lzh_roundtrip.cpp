// Arbitrary bytes compressed and expanded again: the stream must be the one
// the plain reference encoder writes, byte for byte, stay within the bound
// of n + n/8 + 1 bytes, and expand to the input.
#include "LzhFuzzHarness.h"
#include "ReferenceCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const lzhfuzz::Bytes stream = lzhfuzz::Run(&LZHEncode, data, size);
    if (stream.size() > size + size / 8 + 1)
        lzhfuzz::Fail("stream longer than the bound");
    if (stream != lzhtest::ReferenceEncode(lzhtest::Bytes(data, data + size)))
        lzhfuzz::Fail("stream differs from the reference encoder");
    const lzhfuzz::Bytes expanded = lzhfuzz::Run(&LZHDecode, stream.data(), stream.size());
    if (expanded.size() != size || (size != 0 && std::memcmp(expanded.data(), data, size) != 0))
        lzhfuzz::Fail("expanded stream differs from the input");
    return 0;
}
