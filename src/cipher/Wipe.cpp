#include "cipher/Wipe.h"

#include "platform/Exceptions.h"

#include <new>

void SecureZero(void* data, std::size_t size) noexcept {
    // Stores through a volatile pointer are observable behaviour, so they
    // survive even when the memory is freed right afterwards.
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = 0;
    }
}

void SecureClear(std::string& text) noexcept {
    // Growing to the capacity never reallocates, and makes the bytes behind
    // the old length (left over from longer earlier values) reachable too.
    text.resize(text.capacity());
    SecureZero(text.data(), text.size());
    text.clear();
}

std::uint8_t* AllocateBlock(std::size_t size) {
    std::uint8_t* block = new (std::nothrow) std::uint8_t[size]();
    if (block == nullptr) {
        throw EOutOfMemory();
    }
    return block;
}

void ReleaseBlock(std::uint8_t*& block, std::size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
    SecureZero(block, size);
    delete[] block;
    block = nullptr;
}
