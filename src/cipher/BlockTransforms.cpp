#include "cipher/CryptLib.h"

#include "cipher/BlockKernels.h"
#include "cipher/Generator.h"
#include "cipher/Wipe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORLINT_AVX2_KERNELS 1
#endif

// How the transforms are arranged for speed without changing a byte.
//
// A block of n bytes draws 2n times from the generator: first one partner
// draw per position, then one keystream draw per position. None of these
// draws depends on the data, and the seed k steps ahead of s is a_k * s + c_k
// (GenJump), so the draws of many positions can be made side by side.
//
// Enciphering feeds each enciphered byte into the chain value that keys the
// next byte, so its byte loop is serial; the draws ride along in that loop as
// two independent generator runs (partner seeds 1..n, keystream seeds
// n+1..2n), where they cost nothing, and the exchange pass follows.
//
// Deciphering feeds the chain with the enciphered bytes, all known once the
// exchanges are undone. The chain step (c + K + C) * M + A is then the affine
// map K -> M * K + d, with d = c * M + C * M + A depending on the data only,
// so the chain values of 16 positions follow at once from those of the 16
// positions before: K[i + 16] = M^16 * K[i] + e16[i], where e16[i] is the sum
// of M^(15 - j) * d[i + j], built by doubling (e2[i] = M * d[i] + d[i + 1],
// e4[i] = M^2 * e2[i] + e2[i + 2], ...). All of it is arithmetic mod 2^32,
// like the chain itself. The vector code does this in 8-lane registers.

namespace {

bool PortableOnly = false;

// The high word of seed * 255 = seed * 256 - seed: the top byte of the seed,
// less one when the seed's low 24 bits moved up 8 places fall below the seed.
inline std::uint32_t HighWord255(std::uint32_t seed) {
    return (seed >> 24) - static_cast<std::uint32_t>((seed << 8) < seed);
}

// The four bytes of a key word combined with XOR, in the low byte (the
// bytes above it are not cleared).
inline std::uint32_t KeyFold(std::uint32_t word) {
    return (word ^ (word >> 8)) ^ ((word >> 16) ^ (word >> 24));
}

// Keeps the compiler from regrouping an expression through `value`; it would
// otherwise lengthen the serial path of the enciphering loop by turning the
// grouping written there back into a longer chain of dependent steps.
inline void KeepGrouping(std::uint32_t& value) {
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+r"(value));
#else
    (void)value;
#endif
}

inline std::uint32_t Step(std::uint32_t seed) {
    return seed * GenMultiplier + GenIncrement;
}

inline std::uint16_t Partner(std::uint32_t seed, std::uint32_t m) {
    return static_cast<std::uint16_t>(((std::uint64_t{seed} * m) >> 32) + 1);
}

// Partner draws: entry i (from 0) := 1 + the draw below n - 1 at step i + 1
// from `seed`. Returns the seed after n steps.
std::uint32_t DrawPartnersPortable(std::uint32_t seed, std::uint32_t n, std::uint16_t* partner) {
    const std::uint32_t m = n - 1;
    for (std::uint32_t i = 0; i < n; ++i) {
        seed = Step(seed);
        partner[i] = Partner(seed, m);
    }
    return seed;
}

// Deciphers positions q..n-1 of b in place, the exchanges already undone.
// keyB is the chain value before position q, keystreamSeed the seed before
// position q's keystream draw. Returns the chain value after the last byte.
std::uint32_t DecipherBytes(std::uint8_t* b, std::uint32_t q, std::uint32_t n, std::uint32_t keyB,
                            std::uint32_t keyC, std::uint32_t mult, std::uint32_t add,
                            std::uint32_t keystreamSeed) {
    // With the enciphered byte known, the chain's next value does not wait
    // for the deciphered one: (c + K + C) * M + A = K * M + (c * M + C * M + A).
    const std::uint32_t dAdd = keyC * mult + add;
    if (n - q >= 1024) {
        // On long runs a table of c * M + C * M + A saves one multiplication
        // per byte.
        std::uint32_t d[256];
        for (std::uint32_t c = 0; c < 256; ++c) {
            d[c] = c * mult + dAdd;
        }
        for (; q < n; ++q) {
            keystreamSeed = Step(keystreamSeed);
            const std::uint8_t c = b[q];
            b[q] = static_cast<std::uint8_t>(c ^ KeyFold(keyB) ^ HighWord255(keystreamSeed));
            keyB = keyB * mult + d[c];
        }
    }
    for (; q < n; ++q) {
        keystreamSeed = Step(keystreamSeed);
        const std::uint8_t c = b[q];
        b[q] = static_cast<std::uint8_t>(c ^ KeyFold(keyB) ^ HighWord255(keystreamSeed));
        keyB = keyB * mult + (c * mult + dAdd);
    }
    return keyB;
}

#ifdef VORLINT_AVX2_KERNELS

constexpr TGenJump Compose(TGenJump second, TGenJump first) {
    return {second.Mult * first.Mult, second.Mult * first.Add + second.Add};
}

constexpr TGenJump JumpOf(std::uint32_t steps) {
    TGenJump j{1, 0};
    for (std::uint32_t i = 0; i < steps; ++i) {
        j = Compose({GenMultiplier, GenIncrement}, j);
    }
    return j;
}

constexpr TGenJump Jump16 = JumpOf(16);
constexpr TGenJump Jump32 = JumpOf(32);

// 8 seeds: `seed` advanced 1..8 steps.
__attribute__((target("avx2"))) inline __m256i LaneSeeds(std::uint32_t seed) {
    alignas(32) std::uint32_t lanes[8];
    for (std::uint32_t& lane : lanes) {
        seed = Step(seed);
        lane = seed;
    }
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes));
}

__attribute__((target("avx2"))) inline __m256i NextSeeds(__m256i seeds, __m256i mult, __m256i add) {
    return _mm256_add_epi32(_mm256_mullo_epi32(seeds, mult), add);
}

// The high words of seed * m in each lane (m in the low word of every 64 bits).
__attribute__((target("avx2"))) inline __m256i HighWords(__m256i seeds, __m256i m) {
    const __m256i even = _mm256_mul_epu32(seeds, m);
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(seeds, 32), m);
    return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

__attribute__((target("avx2"))) inline __m256i HighWords255(__m256i seeds) {
    // (seed << 8) < seed as unsigned numbers, by a signed comparison of the
    // values with their top bits flipped: -1 where it holds.
    const __m256i top = _mm256_set1_epi32(static_cast<int>(0x80000000U));
    const __m256i below = _mm256_cmpgt_epi32(_mm256_xor_si256(seeds, top),
                                             _mm256_xor_si256(_mm256_slli_epi32(seeds, 8), top));
    return _mm256_add_epi32(_mm256_srli_epi32(seeds, 24), below);
}

__attribute__((target("avx2"))) inline __m256i KeyFolds(__m256i words) {
    const __m256i half = _mm256_xor_si256(words, _mm256_srli_epi32(words, 16));
    return _mm256_xor_si256(half, _mm256_srli_epi32(half, 8));
}

__attribute__((target("avx2"))) inline __m256i Load(const std::uint32_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}

__attribute__((target("avx2"))) inline void Store(std::uint32_t* to, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

__attribute__((target("avx2"))) std::uint32_t DrawPartnersAvx2(std::uint32_t seed, std::uint32_t n,
                                                               std::uint16_t* partner) {
    std::uint32_t i = 0;
    if (n >= 32) {
        // Four registers of 8 lanes, so that four seed updates overlap.
        __m256i s0 = LaneSeeds(seed);
        __m256i s1 = LaneSeeds(JumpOf(8).Apply(seed));
        __m256i s2 = LaneSeeds(JumpOf(16).Apply(seed));
        __m256i s3 = LaneSeeds(JumpOf(24).Apply(seed));
        const __m256i jumpMult = _mm256_set1_epi32(static_cast<int>(Jump32.Mult));
        const __m256i jumpAdd = _mm256_set1_epi32(static_cast<int>(Jump32.Add));
        const __m256i m = _mm256_set1_epi32(static_cast<int>(n - 1));
        const __m256i one = _mm256_set1_epi32(1);
        for (; i + 32 <= n; i += 32) {
            // Entries are at most 32768, so the saturating packs keep them;
            // the 64-bit permute puts the packed halves back in order.
            const __m256i p01 = _mm256_packus_epi32(_mm256_add_epi32(HighWords(s0, m), one),
                                                    _mm256_add_epi32(HighWords(s1, m), one));
            const __m256i p23 = _mm256_packus_epi32(_mm256_add_epi32(HighWords(s2, m), one),
                                                    _mm256_add_epi32(HighWords(s3, m), one));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(partner + i), _mm256_permute4x64_epi64(p01, 0xD8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(partner + i + 16), _mm256_permute4x64_epi64(p23, 0xD8));
            s0 = NextSeeds(s0, jumpMult, jumpAdd);
            s1 = NextSeeds(s1, jumpMult, jumpAdd);
            s2 = NextSeeds(s2, jumpMult, jumpAdd);
            s3 = NextSeeds(s3, jumpMult, jumpAdd);
        }
        seed = GenJump(i).Apply(seed);
    }
    const std::uint32_t m = n - 1;
    for (; i < n; ++i) {
        seed = Step(seed);
        partner[i] = Partner(seed, m);
    }
    return seed;
}

// Positions per round of the doubling arrays, which then stay in the
// first-level cache; a group is the 16 positions of one chain step.
constexpr std::uint32_t ChainChunk = 512;
constexpr std::uint32_t Group = 16;
// Room behind a chunk for the 15 positions that its sums reach beyond it and
// for the vector steps of the doubling, which read a few entries past the
// last one that they keep (at most 18 past the chunk).
constexpr std::uint32_t ChainSlack = 40;

__attribute__((target("avx2"))) std::uint32_t DecipherAvx2(std::uint8_t* b, std::uint32_t n, std::uint32_t keyB,
                                                           std::uint32_t keyC, std::uint32_t mult,
                                                           std::uint32_t add, std::uint32_t keystreamSeed) {
    if (n < 2 * Group) {
        return DecipherBytes(b, 0, n, keyB, keyC, mult, add, keystreamSeed);
    }
    const std::uint32_t dAdd = keyC * mult + add;
    const std::uint32_t m2 = mult * mult;
    const std::uint32_t m4 = m2 * m2;
    const std::uint32_t m8 = m4 * m4;
    const __m256i factors[4] = {_mm256_set1_epi32(static_cast<int>(mult)), _mm256_set1_epi32(static_cast<int>(m2)),
                                _mm256_set1_epi32(static_cast<int>(m4)), _mm256_set1_epi32(static_cast<int>(m8))};
    const __m256i m16 = _mm256_set1_epi32(static_cast<int>(m8 * m8));
    const __m256i multLanes = factors[0];
    const __m256i dAddLanes = _mm256_set1_epi32(static_cast<int>(dAdd));
    const __m256i lowByte = _mm256_set1_epi32(0xFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);

    // Whole groups go through the lanes, the rest through the byte loop.
    const std::uint32_t whole = n / Group * Group;
    const std::uint8_t lastEnciphered = b[whole - 1];

    // The chain values of the first group, one step at a time.
    alignas(32) std::uint32_t first[Group];
    std::uint32_t k = keyB;
    for (std::uint32_t j = 0; j < Group; ++j) {
        first[j] = k;
        k = k * mult + (b[j] * mult + dAdd);
    }
    __m256i chainLow = Load(first);
    __m256i chainHigh = Load(first + 8);
    __m256i seedsLow = LaneSeeds(keystreamSeed);
    __m256i seedsHigh = LaneSeeds(JumpOf(8).Apply(keystreamSeed));
    const __m256i seedMult = _mm256_set1_epi32(static_cast<int>(Jump16.Mult));
    const __m256i seedAdd = _mm256_set1_epi32(static_cast<int>(Jump16.Add));

    alignas(32) std::uint32_t sums[ChainChunk + ChainSlack];
    for (std::uint32_t chunk = 0; chunk < whole; chunk += ChainChunk) {
        const std::uint32_t length = std::min(ChainChunk, whole - chunk);
        // d of the chunk's positions and of the 15 after them, 0 past the
        // block's end (the sums that would take it in are never used).
        std::uint32_t valid = length + Group - 1;
        std::uint32_t j = 0;
        for (; j + 8 <= valid && chunk + j + 8 <= n; j += 8) {
            const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + chunk + j));
            Store(sums + j, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvtepu8_epi32(c), multLanes), dAddLanes));
        }
        for (; j < ChainChunk + ChainSlack; ++j) {
            sums[j] = j < valid && chunk + j < n ? b[chunk + j] * mult + dAdd : 0;
        }
        // Doubling in place, ascending: a step writes entries i..i+7 from
        // entries i..i+7 and i+s..i+s+7, none of them written before.
        for (std::uint32_t level = 0, s = 1; level < 4; ++level, s *= 2) {
            valid -= s;
            for (std::uint32_t i = 0; i < valid; i += 8) {
                Store(sums + i, _mm256_add_epi32(_mm256_mullo_epi32(Load(sums + i), factors[level]), Load(sums + i + s)));
            }
        }
        // sums[i] is now e16 of position chunk + i.
        for (std::uint32_t g = chunk; g < chunk + length; g += Group) {
            const __m256i keyLow = _mm256_and_si256(_mm256_xor_si256(KeyFolds(chainLow), HighWords255(seedsLow)), lowByte);
            const __m256i keyHigh =
                _mm256_and_si256(_mm256_xor_si256(KeyFolds(chainHigh), HighWords255(seedsHigh)), lowByte);
            // Low bytes of the 16 lanes in position order: the packs work
            // within 128-bit halves, the permute joins the four 4-byte runs.
            const __m256i words = _mm256_packus_epi32(keyLow, keyHigh);
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
            __m128i* const at = reinterpret_cast<__m128i*>(b + g);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), _mm256_castsi256_si128(bytes)));
            seedsLow = NextSeeds(seedsLow, seedMult, seedAdd);
            seedsHigh = NextSeeds(seedsHigh, seedMult, seedAdd);
            if (g + Group < whole) {
                chainLow = _mm256_add_epi32(_mm256_mullo_epi32(chainLow, m16), Load(sums + (g - chunk)));
                chainHigh = _mm256_add_epi32(_mm256_mullo_epi32(chainHigh, m16), Load(sums + (g - chunk) + 8));
            }
        }
    }
    // The chain value after the last whole group, then the bytes left.
    alignas(32) std::uint32_t last[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(last), chainHigh);
    keyB = last[7] * mult + (lastEnciphered * mult + dAdd);
    return DecipherBytes(b, whole, n, keyB, keyC, mult, add, GenJump(whole).Apply(keystreamSeed));
}

bool CpuHasAvx2() noexcept {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#endif // VORLINT_AVX2_KERNELS

bool UseVectorKernels() noexcept {
#ifdef VORLINT_AVX2_KERNELS
    return !PortableOnly && CpuHasAvx2();
#else
    return false;
#endif
}

std::uint16_t* RequireSwapTable(std::uint16_t*& swapTable, std::size_t size) {
    if (swapTable == nullptr) {
        swapTable = new (std::nothrow) std::uint16_t[size]();
        if (swapTable == nullptr) {
            throw EOutOfMemory();
        }
    }
    return swapTable;
}

} // namespace

bool VectorBlockKernelsAvailable() noexcept {
#ifdef VORLINT_AVX2_KERNELS
    return CpuHasAvx2();
#else
    return false;
#endif
}

void UsePortableBlockKernels(bool portable) noexcept {
    PortableOnly = portable;
}

void TCryptLib::ReleaseBlockTables() noexcept {
    if (FSwapTable != nullptr) {
        SecureZero(FSwapTable, sizeof(std::uint16_t) * MaxBlockLength);
        delete[] FSwapTable;
        FSwapTable = nullptr;
    }
}

void TCryptLib::EncodeBlock(std::uint8_t* Buffer, std::int32_t Length) {
    if (Length <= 0) {
        return;
    }
    if (Length > MaxBlockLength) {
        throw Exception("TCryptLib: block too long");
    }
    std::uint16_t* const partner = RequireSwapTable(FSwapTable, MaxBlockLength);
    const auto n = static_cast<std::uint32_t>(Length);
    const std::uint32_t m = n - 1;

    // XOR pass, with the partner draws and the keystream draws alongside.
    std::uint32_t partnerSeed = GenSeed;
    std::uint32_t keystreamSeed = GenJump(n).Apply(GenSeed);
    const std::uint32_t keyC = FKeyC;
    const auto mult = static_cast<std::uint32_t>(FMultKey);
    const auto add = static_cast<std::uint32_t>(FAddKey);
    std::uint32_t keyB = FKeyB;
    for (std::uint32_t i = 0; i < n; ++i) {
        partnerSeed = Step(partnerSeed);
        partner[i] = Partner(partnerSeed, m);
        keystreamSeed = Step(keystreamSeed);
        // c = fold(K) ^ B[i] ^ r and K := (c + K + C) * M + A, grouped so
        // that the path from one K to the next is short: the plain byte and
        // the draw, and (K + C) * M + A, are ready before the fold is.
        const std::uint32_t plainAndDraw = Buffer[i] ^ HighWord255(keystreamSeed);
        std::uint32_t half = keyB ^ (keyB >> 16);
        KeepGrouping(half);
        std::uint32_t mixed = half ^ plainAndDraw;
        KeepGrouping(mixed);
        const auto c = static_cast<std::uint8_t>(mixed ^ (half >> 8));
        Buffer[i] = c;
        std::uint32_t rest = (keyB + keyC) * mult + add;
        KeepGrouping(rest);
        keyB = c * mult + rest;
    }
    FKeyB = keyB;
    GenSeed = keystreamSeed;

    // Exchange pass; the table counts positions from 1.
    std::uint8_t* const b = Buffer - 1;
    for (std::uint32_t i = 1; i <= n; ++i) {
        std::swap(b[i], b[partner[i - 1]]);
    }
}

void TCryptLib::DecodeBlock(std::int32_t Length) {
    if (Length <= 0) {
        return;
    }
    if (Length > MaxBlockLength) {
        throw Exception("TCryptLib: block too long");
    }
    std::uint16_t* const partner = RequireSwapTable(FSwapTable, MaxBlockLength);
    const auto n = static_cast<std::uint32_t>(Length);
    [[maybe_unused]] const bool vector = UseVectorKernels();

    std::uint32_t keystreamSeed = 0;
#ifdef VORLINT_AVX2_KERNELS
    keystreamSeed = vector ? DrawPartnersAvx2(GenSeed, n, partner) : DrawPartnersPortable(GenSeed, n, partner);
#else
    keystreamSeed = DrawPartnersPortable(GenSeed, n, partner);
#endif
    GenSeed = GenJump(n).Apply(keystreamSeed);

    // Exchange pass in reverse; the table counts positions from 1.
    std::uint8_t* const b = FBuffer - 1;
    for (std::uint32_t i = n; i >= 1; --i) {
        std::swap(b[i], b[partner[i - 1]]);
    }

    const auto mult = static_cast<std::uint32_t>(FMultKey);
    const auto add = static_cast<std::uint32_t>(FAddKey);
#ifdef VORLINT_AVX2_KERNELS
    if (vector) {
        FKeyB = DecipherAvx2(FBuffer, n, FKeyB, FKeyC, mult, add, keystreamSeed);
        return;
    }
#endif
    FKeyB = DecipherBytes(FBuffer, 0, n, FKeyB, FKeyC, mult, add, keystreamSeed);
}
