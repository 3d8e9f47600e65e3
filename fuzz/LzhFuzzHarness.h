#pragma once
// Callbacks for the compression unit's fuzz targets. The callbacks take no
// context, so their state lives here. The read callback hands the input over
// in pieces of a size picked from the input's length (1, 7, 1000 or a whole
// buffer), so that every path of the buffered reader is met; the write
// callback checks the write contract on every call: full buffers, then
// exactly one last write of fewer bytes.
#include "lzh/LZH.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace lzhfuzz {

using Bytes = std::vector<std::uint8_t>;

[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline const std::uint8_t* Input = nullptr;
inline std::size_t InputSize = 0;
inline std::size_t InputAt = 0;
inline std::size_t Piece = IOBufSize;
inline int ReadsAfterEnd = 0; // read calls after one that returned 0
inline bool Ended = false;
inline Bytes* Output = nullptr;
inline bool LastWriteSeen = false;

inline std::int32_t ReadInput(std::uint8_t* buffer)
{
    if (Ended)
        ++ReadsAfterEnd;
    const std::size_t n = std::min({Piece, InputSize - InputAt, std::size_t{IOBufSize}});
    if (n != 0)
        std::memcpy(buffer, Input + InputAt, n);
    InputAt += n;
    Ended = n == 0;
    return static_cast<std::int32_t>(n);
}

inline std::int32_t WriteOutput(const std::uint8_t* buffer, std::int32_t count)
{
    if (LastWriteSeen)
        Fail("write after the last write");
    if (count < 0 || static_cast<std::uint32_t>(count) > IOBufSize)
        Fail("write count out of range");
    if (static_cast<std::uint32_t>(count) < IOBufSize)
        LastWriteSeen = true;
    Output->insert(Output->end(), buffer, buffer + count);
    return count;
}

// One run of LZHEncode or LZHDecode over the given bytes.
inline Bytes Run(void (*entry)(TLZHReadFunc, TLZHWriteFunc), const std::uint8_t* data, std::size_t size)
{
    static const std::size_t Pieces[] = {1, 7, 1000, IOBufSize};
    if (!LZHInit())
        Fail("LZHInit");
    Bytes output;
    Input = data;
    InputSize = size;
    InputAt = 0;
    Piece = Pieces[size % 4];
    Ended = false;
    ReadsAfterEnd = 0;
    Output = &output;
    LastWriteSeen = false;
    entry(&ReadInput, &WriteOutput);
    if (!LastWriteSeen)
        Fail("the run ended without its last write");
    if (InputAt != InputSize)
        Fail("the run ended before its input did");
    return output;
}

} // namespace lzhfuzz
