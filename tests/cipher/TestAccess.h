/*
 * Gives tests static entry points into a TCryptLib. Each one forwards to one of its operations or
 * returns a reference to one of its fields, so a test can read and overwrite the state those
 * operations use. DecodeBlock differs from the rest: it points the object's FBuffer at the
 * caller's bytes for one call and restores it afterwards.
 */
#pragma once
// Reaches the internals of TCryptLib for tests (and the cipher benchmark):
// the internal operations and the fields behind them.

#include "cipher/CryptLib.h"

#include <cstdint>
#include <vector>

struct TCryptLibTestAccess {
    static void MakeKeys(TCryptLib& c) { c.MakeKeys(); }
    static void EncodeBlock(TCryptLib& c, std::uint8_t* buffer, std::int32_t length) { c.EncodeBlock(buffer, length); }
    // DecodeBlock works on FBuffer: this lends it `bytes` for the call.
    static void DecodeBlock(TCryptLib& c, std::uint8_t* bytes, std::int32_t length) {
        // The previous FBuffer is put back on both the normal and the throwing path, so the object
        // never keeps pointing at bytes it does not own once the call is over.
        std::uint8_t* const saved = c.FBuffer;
        c.FBuffer = bytes;
        try {
            c.DecodeBlock(length);
        } catch (...) {
            c.FBuffer = saved;
            throw;
        }
        c.FBuffer = saved;
    }
    // The whole vector is one block, and its size is narrowed to 32 bits.
    static void EncodeBytes(TCryptLib& c, std::vector<std::uint8_t>& bytes) {
        EncodeBlock(c, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    static void DecodeBytes(TCryptLib& c, std::vector<std::uint8_t>& bytes) {
        DecodeBlock(c, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    static void TerminateFile(TCryptLib& c, const std::string& name) { c.TerminateFile(name); }
    static void DisposeFile(TCryptLib& c, const std::string& name) { c.DisposeFile(name); }
    static void ReleaseBlockTables(TCryptLib& c) { c.ReleaseBlockTables(); }

    static std::uint32_t& KeyA(TCryptLib& c) { return c.FKeyA; }
    static std::uint32_t& KeyB(TCryptLib& c) { return c.FKeyB; }
    static std::uint32_t& KeyC(TCryptLib& c) { return c.FKeyC; }
    static std::uint32_t& Salt(TCryptLib& c) { return c.FSalt; }
    static std::uint8_t*& Buffer(TCryptLib& c) { return c.FBuffer; }
    static std::uint8_t*& CheckBlock(TCryptLib& c) { return c.FCheckBlock; }
    static std::uint16_t*& SwapTable(TCryptLib& c) { return c.FSwapTable; }
    static std::int32_t& BytesRead(TCryptLib& c) { return c.FBytesRead; }
    static std::int32_t& BytesWritten(TCryptLib& c) { return c.FBytesWritten; }
    static bool& InPlace(TCryptLib& c) { return c.FInPlace; }
    static TUntypedFile& Source(TCryptLib& c) { return c.FSource; }
    static TUntypedFile& Target(TCryptLib& c) { return c.FTarget; }

    // The 16 check-block bytes that the last MakeKeys made.
    static std::vector<std::uint8_t> CheckBlockBytes(const TCryptLib& c) {
        // Reads through FCheckBlock, which must already point at CheckBlockSize bytes; the
        // returned vector is a copy that later key changes leave alone.
        return {c.FCheckBlock, c.FCheckBlock + TCryptLib::CheckBlockSize};
    }
    static constexpr std::int32_t MaxBlockLength = TCryptLib::MaxBlockLength;
};
