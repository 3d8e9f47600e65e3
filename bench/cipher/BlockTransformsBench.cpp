// Speed of the block transforms, in MB/s of the user's data (10^6 bytes), set
// against a plain loop that makes each step one after the other: one draw at
// a time, the partner table allocated per call. Each benchmark runs one
// continuous stream of 32768-byte blocks, as an operation does.
//
// Compare medians of one run, interleaved:
//   vorlint_cipher_bench --benchmark_repetitions=9
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include "TestAccess.h"

#include "cipher/BlockKernels.h"
#include "cipher/Generator.h"
#include "cipher/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using Access = TCryptLibTestAccess;

// Every benchmark passes this length. It must not exceed 32768, the size of the partner table that
// Encode and Decode allocate, and each index must fit in uint16_t.
constexpr std::int32_t BlockLength = 32768;

// The plain loop: the transforms as a straightforward reading of the
// algorithm gives them.
struct TPlainCipher {
    // Encode and Decode must start from the same five values and make the same draws in the same
    // order, or Decode will not undo Encode.
    std::uint32_t Seed = 0;
    std::uint32_t KeyB = 0;
    std::uint32_t KeyC = 0;
    std::uint32_t MultKey = 0;
    std::uint32_t AddKey = 0;

    // Advances Seed one linear congruential step modulo 2^32 (unsigned wrap), then maps it into
    // [0, n) by taking the high word of Seed * n. For example, a new Seed of 2^31 with n = 10
    // gives 5, and n = 0 always gives 0.
    std::uint32_t DrawBelow(std::uint32_t n) {
        Seed = Seed * 134775813U + 1U;
        return static_cast<std::uint32_t>((std::uint64_t{Seed} * n) >> 32);
    }
    // XORs the four bytes of w into one: 0x01020304 gives 0x04 ^ 0x03 ^ 0x02 ^ 0x01 = 0x04.
    static std::uint8_t Fold(std::uint32_t w) {
        return static_cast<std::uint8_t>(w ^ (w >> 8) ^ (w >> 16) ^ (w >> 24));
    }

    // Runs three passes. The first draws a partner for every position. The second XORs each byte
    // with a key byte and a draw. The third swaps each position with its partner in rising order.
    // All n partner draws come before the n byte draws, and Decode relies on that order.
    void Encode(std::uint8_t* buffer, std::int32_t length) {
        if (length <= 0) {
            return;
        }
        const auto n = static_cast<std::uint32_t>(length);
        // The entries start uninitialised; the first loop writes all n of them before the third
        // loop reads any.
        auto table = std::make_unique_for_overwrite<std::uint16_t[]>(32768);
        // Both pointers are shifted down by one so that i and t[i] can be 1-based, in [1, n].
        std::uint16_t* t = table.get() - 1;
        std::uint8_t* b = buffer - 1;
        for (std::uint32_t i = 1; i <= n; ++i) {
            // Each partner lies in [1, n-1]. With n = 32768 the largest is 32767, which fits
            // uint16_t. With n = 1, DrawBelow(0) gives 0, so the partner is 1.
            t[i] = static_cast<std::uint16_t>(DrawBelow(n - 1) + 1);
        }
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::uint8_t k = Fold(KeyB);
            const auto r = static_cast<std::uint8_t>(DrawBelow(255));
            const std::uint8_t c = b[i] ^ k ^ r;
            b[i] = c;
            // The key chains on the ciphertext byte c, which Decode still holds before it
            // overwrites the byte, so both sides follow the same key sequence.
            KeyB = (c + KeyB + KeyC) * MultKey + AddKey;
        }
        for (std::uint32_t i = 1; i <= n; ++i) {
            std::swap(b[i], b[t[i]]);
        }
    }

    // Makes the same partner draws, then undoes the swaps in falling order, since each swap is its
    // own inverse. It then XORs with the same key and draw stream.
    void Decode(std::uint8_t* buffer, std::int32_t length) {
        if (length <= 0) {
            return;
        }
        const auto n = static_cast<std::uint32_t>(length);
        auto table = std::make_unique_for_overwrite<std::uint16_t[]>(32768);
        std::uint16_t* t = table.get() - 1;
        std::uint8_t* b = buffer - 1;
        for (std::uint32_t i = 1; i <= n; ++i) {
            t[i] = static_cast<std::uint16_t>(DrawBelow(n - 1) + 1);
        }
        // n is at least 1 here, so the unsigned i stops at 0 without wrapping.
        for (std::uint32_t i = n; i >= 1; --i) {
            std::swap(b[i], b[t[i]]);
        }
        for (std::uint32_t i = 1; i <= n; ++i) {
            const std::uint8_t c = b[i];
            const std::uint8_t k = Fold(KeyB);
            const auto r = static_cast<std::uint8_t>(DrawBelow(255));
            b[i] = c ^ k ^ r;
            KeyB = (c + KeyB + KeyC) * MultKey + AddKey;
        }
    }
};

// The fixed seed gives every benchmark and every run the same bytes.
std::vector<std::uint8_t> RandomBlock() {
    std::mt19937 random(2718);
    std::vector<std::uint8_t> block(BlockLength);
    for (auto& b : block) {
        b = static_cast<std::uint8_t>(random());
    }
    return block;
}

// kIsRate divides by elapsed seconds: 1000 iterations are 32.768 MB, and over 0.5 s that reports
// 65.5 MB/s.
void ReportThroughput(benchmark::State& state) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * BlockLength / 1e6,
                                                benchmark::Counter::kIsRate);
}

TPlainCipher PlainStart() {
    return {0x12345678U, 0x9ABCDEF0U, 0x0F0F0F0FU, static_cast<std::uint32_t>(WindowMultKey),
            static_cast<std::uint32_t>(WindowAddKey)};
}

// GenSeed is assigned outside c, so the generator state it holds is shared, not kept per object.
void StartComponent(TCryptLib& c) {
    const TPlainCipher s = PlainStart();
    c.SetMultKey(WindowMultKey);
    c.SetAddKey(WindowAddKey);
    GenSeed = s.Seed;
    Access::KeyB(c) = s.KeyB;
    Access::KeyC(c) = s.KeyC;
}

void EncodeBlockPlain(benchmark::State& state) {
    auto block = RandomBlock();
    TPlainCipher cipher = PlainStart();
    // Each iteration works on the last one's output and carries on the key and seed stream, as one
    // long operation does. DoNotOptimize and ClobberMemory keep the writes to block from being
    // dropped.
    for (auto _ : state) {
        cipher.Encode(block.data(), BlockLength);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    ReportThroughput(state);
}

void EncodeBlockComponent(benchmark::State& state) {
    auto block = RandomBlock();
    TCryptLib c(nullptr);
    StartComponent(c);
    for (auto _ : state) {
        Access::EncodeBlock(c, block.data(), BlockLength);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    ReportThroughput(state);
}

// The block is random rather than ciphertext, and the plain Decode does the same steps whatever
// its bytes are.
void DecodeBlockPlain(benchmark::State& state) {
    auto block = RandomBlock();
    TPlainCipher cipher = PlainStart();
    for (auto _ : state) {
        cipher.Decode(block.data(), BlockLength);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    ReportThroughput(state);
}

void DecodeBlockComponent(benchmark::State& state) {
    auto block = RandomBlock();
    TCryptLib c(nullptr);
    StartComponent(c);
    for (auto _ : state) {
        Access::DecodeBlock(c, block.data(), BlockLength);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    ReportThroughput(state);
}

// The same with the portable code that machines without AVX2 run.
void DecodeBlockComponentPortable(benchmark::State& state) {
    // The switch is global, so it is set back afterwards to let the other benchmarks run the
    // default kernels.
    UsePortableBlockKernels(true);
    DecodeBlockComponent(state);
    UsePortableBlockKernels(false);
}

BENCHMARK(EncodeBlockPlain);
BENCHMARK(EncodeBlockComponent);
BENCHMARK(DecodeBlockPlain);
BENCHMARK(DecodeBlockComponent);
BENCHMARK(DecodeBlockComponentPortable);

} // namespace
