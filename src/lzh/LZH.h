#pragma once
// LZH: the compression unit. Compresses or expands one byte stream at a time
// between a read callback and a write callback, through two 256 KiB buffers.
// Knows nothing of files.
//
// Calling order: LZHInit, then any number of LZHEncode / LZHDecode runs, then
// LZHDone. The unit's state is process-wide: one run at a time in the whole
// process, and a callback must not call back into the unit.
//
// Stream format: groups of one flag byte (bit k set: item k is a literal
// byte; clear: a two-byte pair, 12-bit absolute ring position and length
// 3..18) and up to 8 items, with no header, length or end marker.

#include <cstdint>

constexpr std::uint32_t IOBufSize = 262144; // bytes in each of the two buffers

// Places up to IOBufSize bytes at the start of `buffer` and returns how many;
// 0 means the end of the input (and must be returned again if asked again).
using TLZHReadFunc = std::int32_t (*)(std::uint8_t* buffer);
// Writes `count` (0..IOBufSize) bytes from the start of `buffer`. Its result
// is ignored. Must accept a count of 0.
using TLZHWriteFunc = std::int32_t (*)(const std::uint8_t* buffer, std::int32_t count);

// Makes the unit ready (allocates its buffers once); true when ready. A
// second call while ready returns true and allocates nothing. Never throws.
bool LZHInit();
// Releases the buffers. Harmless when nothing is held.
void LZHDone();

// Compresses everything the read callback delivers until it returns 0 and
// hands all of the stream to the write callback, ending with exactly one
// write of the remaining 0..IOBufSize-1 bytes. An input of n bytes never
// gives more than n + n/8 + 1 bytes. Does nothing (calls no callback) while
// the unit is not ready. Exceptions from the callbacks pass through; the
// unit stays ready and the next run starts afresh.
void LZHEncode(TLZHReadFunc readFunc, TLZHWriteFunc writeFunc);

// Expands a stream. Accepts every byte sequence: damaged or foreign input
// gives wrong bytes, never a failure, and the decoder never reads or writes
// outside its own buffers and ring. Same callback contract as LZHEncode.
void LZHDecode(TLZHReadFunc readFunc, TLZHWriteFunc writeFunc);
