#pragma once
// Drives LZHEncode / LZHDecode through plain-function-pointer callbacks. The
// callbacks carry no context, so the state they work on lives here, at file
// level: the input and how many bytes each read hands over, the collected
// output, and a log of every call.

#include "ReferenceCodec.h"
#include "lzh/LZH.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lzhtest {

struct TRunLog {
    Bytes Output;
    int ReadCalls = 0;
    std::vector<std::int32_t> WriteCounts;   // the count of every write call, in order
};

// A failure a callback raises on purpose; tests check that it arrives unchanged.
struct TCallbackFailure {
    std::string Where;
    int Call;
};

struct TRunOptions {
    std::size_t ReadChunk = IOBufSize;   // bytes handed over per read call
    int ThrowOnReadCall = 0;             // 1-based; 0 never
    int ThrowOnWriteCall = 0;            // 1-based; 0 never
};

// One LZHEncode or LZHDecode run over `input` with the given callbacks'
// behaviour. The unit must have been made ready (or not) by the caller.
TRunLog RunEncode(const Bytes& input, const TRunOptions& options = {});
TRunLog RunDecode(const Bytes& input, const TRunOptions& options = {});

// Callbacks that only count their calls, for runs that must call nothing.
extern int CountingReadCalls;
extern int CountingWriteCalls;
std::int32_t CountingRead(std::uint8_t* buffer);
std::int32_t CountingWrite(const std::uint8_t* buffer, std::int32_t count);

// "offset 123: got 0x41, expected 0x42 (sizes 10 / 12)", or "" when equal.
std::string FirstDifference(const Bytes& got, const Bytes& expected);
std::string Hex(const Bytes& bytes);

} // namespace lzhtest
