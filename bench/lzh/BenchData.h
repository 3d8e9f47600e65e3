#pragma once
// Deterministic data for the benchmarks, the same on every run and machine:
// text like a document, binary like a table of records, and random bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lzhbench {

using Bytes = std::vector<std::uint8_t>;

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

// Prose: a vocabulary of 3000 words made of syllables, drawn with a Zipf-like
// skew, in sentences with capitals, commas and full stops, and lines of about
// 72 characters. It compresses about as well as English text does.
inline Bytes TextData(std::size_t size, std::uint64_t seed = 1)
{
    static const char* const Syllables[] = {
        "the", "an", "in", "er", "on", "re", "at", "en", "ed", "nd", "ha", "es", "or", "ti", "te", "is",
        "it", "ar", "al", "st", "to", "nt", "ng", "se", "ve", "ou", "co", "me", "de", "hi", "ri", "ro",
        "ic", "ne", "ea", "ra", "ce", "li", "ch", "ll", "be", "ma", "si", "om", "ur", "ca", "el", "ta"};
    constexpr std::uint32_t SyllableCount = sizeof Syllables / sizeof Syllables[0];
    TRandom random(seed);
    std::vector<std::string> words(3000);
    for (auto& word : words) {
        const std::uint32_t parts = 1 + random.Below(3) + (random.Below(4) == 0);
        for (std::uint32_t k = 0; k < parts; ++k)
            word += Syllables[random.Below(SyllableCount)];
    }
    Bytes text;
    text.reserve(size + 64);
    std::size_t lineLength = 0;
    bool sentenceStart = true;
    while (text.size() < size) {
        // u^3 puts most draws on the first few hundred words.
        const double u = (random.Next() >> 11) * (1.0 / 9007199254740992.0);
        std::string word = words[static_cast<std::size_t>(u * u * u * words.size())];
        if (sentenceStart)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        sentenceStart = false;
        const std::uint32_t mark = random.Below(16);
        if (mark == 0) {
            word += '.';
            sentenceStart = true;
        } else if (mark == 1) {
            word += ',';
        }
        if (lineLength + word.size() + 1 > 72) {
            text.push_back('\n');
            lineLength = 0;
        } else if (lineLength != 0) {
            text.push_back(' ');
            ++lineLength;
        }
        text.insert(text.end(), word.begin(), word.end());
        lineLength += word.size();
    }
    text.resize(size);
    return text;
}

// A table of 32-byte records: a rising 32-bit id, a small category, a
// 16-bit quantity, a slowly changing 64-bit time stamp, a tag from a few
// fixed names and 6 random bytes, all little-endian.
inline Bytes BinaryData(std::size_t size, std::uint64_t seed = 2)
{
    static const char Tags[4][8] = {{'O', 'R', 'D', 'E', 'R', 0, 0, 0}, {'R', 'E', 'F', 'U', 'N', 'D', 0, 0},
                                    {'T', 'R', 'A', 'N', 'S', 'F', 'E', 'R'}, {'F', 'E', 'E', 0, 0, 0, 0, 0}};
    TRandom random(seed);
    Bytes data;
    data.reserve(size + 32);
    std::uint64_t stamp = 1700000000000ull;
    for (std::uint32_t id = 1; data.size() < size; ++id) {
        auto put = [&](std::uint64_t value, int bytes) {
            for (int k = 0; k < bytes; ++k)
                data.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
        };
        stamp += random.Below(5000);
        put(id, 4);
        put(random.Below(8), 2);
        put(random.Below(1000), 2);
        put(stamp, 8);
        const char* tag = Tags[random.Below(4)];
        data.insert(data.end(), tag, tag + 8);
        put(random.Next(), 6);
        put(0, 2);
    }
    data.resize(size);
    return data;
}

inline Bytes RandomData(std::size_t size, std::uint64_t seed = 3)
{
    TRandom random(seed);
    Bytes data(size);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(random.Next() >> 56);
    return data;
}

} // namespace lzhbench
