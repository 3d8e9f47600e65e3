#pragma once
// A plain model of the byte cipher, written step by step from its description
// and sharing no code with the component: its own generator, a partner table
// allocated per call, one draw per step. The component's transforms, however
// they are arranged for speed, must give the same bytes and leave the same
// state. Positions count from 1 as in the description.

#include <cstdint>
#include <utility>
#include <vector>

struct TReferenceCipher {
    std::uint32_t Seed = 0;  // the generator's seed
    std::uint32_t KeyB = 0;  // chain value
    std::uint32_t KeyC = 0;  // constant term of the chain
    std::int32_t MultKey = 1;
    std::int32_t AddKey = 1;

    std::uint32_t DrawBelow(std::uint32_t n) {
        Seed = Seed * 134775813U + 1U;
        return static_cast<std::uint32_t>((static_cast<std::uint64_t>(Seed) * n) >> 32);
    }

    static std::uint8_t Fold(std::uint32_t w) {
        const std::uint8_t b1 = w & 0xFF;
        const std::uint8_t b2 = (w >> 8) & 0xFF;
        const std::uint8_t b3 = (w >> 16) & 0xFF;
        const std::uint8_t b4 = (w >> 24) & 0xFF;
        return b1 ^ b2 ^ b3 ^ b4;
    }

    void Chain(std::uint8_t c) {
        const std::uint64_t sum = std::uint64_t{c} + KeyB + KeyC;
        const std::uint64_t product = (sum & 0xFFFFFFFFU) * static_cast<std::uint32_t>(MultKey);
        KeyB = static_cast<std::uint32_t>((product + static_cast<std::uint32_t>(AddKey)) & 0xFFFFFFFFU);
    }

    std::vector<std::uint16_t> PartnerTable(std::uint32_t n) {
        std::vector<std::uint16_t> t(32768 + 1);
        for (std::uint32_t i = 1; i <= n; ++i) {
            t[i] = static_cast<std::uint16_t>(DrawBelow(n - 1) + 1);
        }
        return t;
    }

    void Encode(std::uint8_t* buffer, std::int32_t length) {
        if (length <= 0) {
            return;
        }
        const auto n = static_cast<std::uint32_t>(length);
        std::uint8_t* b = buffer - 1;
        std::vector<std::uint16_t> t = PartnerTable(n);
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::uint8_t k = Fold(KeyB);
            const auto r = static_cast<std::uint8_t>(DrawBelow(255));
            const std::uint8_t c = b[i] ^ k ^ r;
            b[i] = c;
            Chain(c);
        }
        for (std::uint32_t i = 1; i <= n; ++i) {
            std::swap(b[i], b[t[i]]);
        }
    }

    void Decode(std::uint8_t* buffer, std::int32_t length) {
        if (length <= 0) {
            return;
        }
        const auto n = static_cast<std::uint32_t>(length);
        std::uint8_t* b = buffer - 1;
        std::vector<std::uint16_t> t = PartnerTable(n);
        for (std::uint32_t i = n; i >= 1; --i) {
            std::swap(b[i], b[t[i]]);
        }
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::uint8_t c = b[i];
            const std::uint8_t k = Fold(KeyB);
            const auto r = static_cast<std::uint8_t>(DrawBelow(255));
            b[i] = c ^ k ^ r;
            Chain(c);
        }
    }
};
