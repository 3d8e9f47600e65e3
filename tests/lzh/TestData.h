#pragma once
// Deterministic inputs for the codec tests: each kind exercises a different
// part of the encoder (literal runs, long matches, deep trees).

#include "ReferenceCodec.h"

#include <cstdint>
#include <string>

namespace lzhtest {

// xorshift64*: small, fast and the same on every platform.
class TRandom {
public:
    explicit TRandom(std::uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next()
    {
        FState ^= FState >> 12;
        FState ^= FState << 25;
        FState ^= FState >> 27;
        return FState * 0x2545F4914F6CDD1Dull;
    }
    std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>((Next() >> 32) % bound); }

private:
    std::uint64_t FState;
};

inline Bytes RandomBytes(std::size_t size, std::uint64_t seed)
{
    TRandom random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random.Next() >> 56);
    return bytes;
}

// Words from a small vocabulary with a skewed choice, spaces, punctuation and
// line breaks: many matches of every length, the common case for documents.
inline Bytes TextLike(std::size_t size, std::uint64_t seed)
{
    static const char* const Words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be",
        "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have",
        "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her", "has",
        "there", "been", "if", "more", "when", "will", "would", "who", "so", "no", "file",
        "password", "encrypted", "compression", "window", "folder", "header", "block", "stream"};
    constexpr std::size_t WordCount = sizeof Words / sizeof Words[0];
    TRandom random(seed);
    Bytes bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size) {
        // Squaring a uniform draw favours the first words, as in real text.
        const std::uint32_t u = random.Below(1000);
        const std::string word = Words[(u * u / 1000) * WordCount / 1000];
        bytes.insert(bytes.end(), word.begin(), word.end());
        const std::uint32_t sep = random.Below(20);
        bytes.push_back(sep == 0 ? '.' : sep == 1 ? ',' : sep == 2 ? '\n' : ' ');
    }
    bytes.resize(size);
    return bytes;
}

// Runs of one byte value of random lengths up to 300: long pairs, pairs that
// copy what they have just produced, and lone flag bytes.
inline Bytes LongRuns(std::size_t size, std::uint64_t seed)
{
    TRandom random(seed);
    Bytes bytes;
    bytes.reserve(size + 300);
    while (bytes.size() < size)
        bytes.insert(bytes.end(), 1 + random.Below(300), static_cast<std::uint8_t>(random.Below(4) * 0x41));
    bytes.resize(size);
    return bytes;
}

// Fixed records "ABC" + a big-endian counter: keys that arrive in ascending
// order build a chain in one tree, so insertions reach depth 30 and the tree
// is restructured again and again.
inline Bytes SortedRecords(std::size_t size, std::uint32_t counterBytes = 2)
{
    Bytes bytes;
    bytes.reserve(size + 8);
    for (std::uint32_t i = 1; bytes.size() < size; ++i) {
        bytes.insert(bytes.end(), {'A', 'B', 'C'});
        for (std::uint32_t k = counterBytes; k-- > 0;)
            bytes.push_back(static_cast<std::uint8_t>(i >> (8 * k)));
    }
    bytes.resize(size);
    return bytes;
}

} // namespace lzhtest

namespace lzhtest {

// Bytes in which no three consecutive bytes occur twice (a de Bruijn sequence
// of order 3 over all byte values, shifted by one so that it does not start
// with zeros that would match the zero-filled ring). The encoder finds no
// match of 3 or more in it, so it codes every byte as a literal.
inline Bytes NoRepeatedTriples(std::size_t size)
{
    Bytes bytes;
    bytes.reserve(size + 3);
    std::uint32_t a[5] = {};
    // Lyndon words of length dividing 3, in lexicographic order (the FKM
    // construction), until enough bytes are out.
    auto step = [&](auto&& self, std::uint32_t t, std::uint32_t p) -> void {
        if (bytes.size() >= size)
            return;
        if (t > 3) {
            if (3 % p == 0)
                for (std::uint32_t j = 1; j <= p; ++j)
                    bytes.push_back(static_cast<std::uint8_t>(a[j] + 1));
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (std::uint32_t j = a[t - p] + 1; j < 256; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    step(step, 1, 1);
    bytes.resize(size);
    return bytes;
}

} // namespace lzhtest
