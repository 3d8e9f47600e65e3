#pragma once
// BlockCRC32: the table and per-byte step of the reflected CRC-32 (polynomial
// 0xEDB88320), but starting from 0 and without the final inversion, so its
// values differ from the common CRC-32 ("123456789" gives 0x2DFD2D88).
// Covers the bytes at indexes 0..lengthArg, that is lengthArg + 1 bytes:
// 15 covers 16 bytes, -1 covers none. Pure; callable from any thread.

#include <cstdint>

std::uint32_t BlockCRC32(const void* block, std::int32_t lengthArg);
