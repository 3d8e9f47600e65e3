/*
 * Implements the run helpers. Run points the file-level state at the caller's input and a fresh
 * log, then calls LZHEncode or LZHDecode with ReadInput and WriteOutput. Those two callbacks draw
 * bytes from that state and append to it. The pointers are cleared again when the run returns or
 * throws. The counting callbacks and the byte-comparison and hex-formatting helpers stand apart
 * from that state.
 */
#include "Harness.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lzhtest {
namespace {

const Bytes* Input = nullptr;
std::size_t InputAt = 0;
TRunOptions Options;
TRunLog* Log = nullptr;

// The call is counted before the throw check, so ThrowOnReadCall N fails exactly the Nth call.
// Each read hands over the smallest of ReadChunk, the bytes left and IOBufSize: 250000 bytes with
// ReadChunk 100000 give 100000, 100000, 50000, then 0.
std::int32_t ReadInput(std::uint8_t* buffer)
{
    ++Log->ReadCalls;
    if (Options.ThrowOnReadCall == Log->ReadCalls)
        throw TCallbackFailure{"read", Log->ReadCalls};
    const std::size_t n = std::min({Options.ReadChunk, Input->size() - InputAt, std::size_t{IOBufSize}});
    if (n != 0)
        std::memcpy(buffer, Input->data() + InputAt, n);
    InputAt += n;
    return static_cast<std::int32_t>(n);
}

// The count is logged before any check, so the log also shows the throwing call and any
// out-of-range count.
std::int32_t WriteOutput(const std::uint8_t* buffer, std::int32_t count)
{
    Log->WriteCounts.push_back(count);
    if (Options.ThrowOnWriteCall == static_cast<int>(Log->WriteCounts.size()))
        throw TCallbackFailure{"write", static_cast<int>(Log->WriteCounts.size())};
    if (count < 0 || static_cast<std::uint32_t>(count) > IOBufSize)
        throw std::logic_error("write count out of range: " + std::to_string(count));
    Log->Output.insert(Log->Output.end(), buffer, buffer + count);
    return count;
}

// A single set of file-level pointers means one run at a time; a nested Run would overwrite them.
TRunLog Run(void (*entry)(TLZHReadFunc, TLZHWriteFunc), const Bytes& input, const TRunOptions& options)
{
    TRunLog log;
    Input = &input;
    InputAt = 0;
    Options = options;
    Log = &log;
    // The destructor runs even when a callback's exception leaves entry, so no pointer to the
    // destroyed local log survives.
    struct TDetach {
        ~TDetach() { Log = nullptr; Input = nullptr; }
    } detach;
    entry(&ReadInput, &WriteOutput);
    return log;
}

} // namespace

TRunLog RunEncode(const Bytes& input, const TRunOptions& options)
{
    return Run(&LZHEncode, input, options);
}

TRunLog RunDecode(const Bytes& input, const TRunOptions& options)
{
    return Run(&LZHDecode, input, options);
}

int CountingReadCalls = 0;
int CountingWriteCalls = 0;

// Returning 0 reports the end of input at once; CountingWrite accepts every count it is given.
std::int32_t CountingRead(std::uint8_t*)
{
    ++CountingReadCalls;
    return 0;
}

std::int32_t CountingWrite(const std::uint8_t*, std::int32_t count)
{
    ++CountingWriteCalls;
    return count;
}

// Reports the first mismatching byte within the shorter length, otherwise a size mismatch, and
// returns "" only for identical contents.
std::string FirstDifference(const Bytes& got, const Bytes& expected)
{
    const std::size_t common = std::min(got.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (got[i] != expected[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "offset %zu: got 0x%02X, expected 0x%02X (sizes %zu / %zu)", i,
                          got[i], expected[i], got.size(), expected.size());
            return text;
        }
    }
    if (got.size() != expected.size())
        return "sizes differ: got " + std::to_string(got.size()) + ", expected " + std::to_string(expected.size()) +
               " (equal up to " + std::to_string(common) + ")";
    return "";
}

std::string Hex(const Bytes& bytes)
{
    std::string text;
    char piece[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Four chars hold " XX" plus the terminator; only the first byte goes without a leading
        // space.
        std::snprintf(piece, sizeof piece, i ? " %02X" : "%02X", bytes[i]);
        text += piece;
    }
    return text;
}

} // namespace lzhtest
