#pragma once
// Clearing memory that held a password, key words or plain data, so that
// nothing of it stays behind in freed memory, and the raw blocks of the
// component (work buffer, check block) that are always released cleared.

#include <cstddef>
#include <cstdint>
#include <string>

// Overwrites `size` bytes at `data` with zeros. Unlike memset, the compiler
// may not drop it as a store to memory that is about to be freed.
void SecureZero(void* data, std::size_t size) noexcept;

// Overwrites the whole storage of `text` (its capacity, not only its length)
// and leaves it empty.
void SecureClear(std::string& text) noexcept;

// A raw block of `size` bytes, filled with zeros. Raises EOutOfMemory when
// the memory is not available.
std::uint8_t* AllocateBlock(std::size_t size);

// Clears the `size` bytes of a block from AllocateBlock, frees it and sets
// `block` to null. Does nothing for a null block.
void ReleaseBlock(std::uint8_t*& block, std::size_t size) noexcept;
