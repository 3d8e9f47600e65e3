// Throughput of LZHEncode and LZHDecode on 8 MiB of text-like, binary-like
// and random data. Both report MB/s (10^6 bytes per second) of the original
// data, the figure a user waits for; the decoder's input is the stream.
//
// `vorlint_lzh_bench --write-data=DIR` writes the three inputs to DIR/text.bin,
// DIR/binary.bin and DIR/random.bin (so other tools can be timed on the same
// bytes) and exits.
#include "BenchData.h"
#include "lzh/LZH.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using lzhbench::Bytes;

// 8 << 20 is 8,388,608 bytes.
constexpr std::size_t DataSize = 8u << 20;

// The callbacks have no context: they work on these.
const Bytes* Source = nullptr;
// SourceAt is the offset of the next unread byte and never exceeds Source->size(), so the
// subtraction in ReadSource cannot wrap.
std::size_t SourceAt = 0;
Bytes* Sink = nullptr;

// Hands over at most IOBufSize bytes per call and returns 0 once the input is used up, which ends
// the stream for the codec.
std::int32_t ReadSource(std::uint8_t* buffer)
{
    const std::size_t n = std::min<std::size_t>(IOBufSize, Source->size() - SourceAt);
    std::memcpy(buffer, Source->data() + SourceAt, n);
    SourceAt += n;
    return static_cast<std::int32_t>(n);
}

// Returning count tells the codec that every byte was taken.
std::int32_t WriteSink(const std::uint8_t* buffer, std::int32_t count)
{
    Sink->insert(Sink->end(), buffer, buffer + count);
    return count;
}

// Points the shared globals at this input and output before the entry runs, so only one run may be
// under way at a time. Reserving expectedSize keeps reallocation out of the timed loop.
Bytes Run(void (*entry)(TLZHReadFunc, TLZHWriteFunc), const Bytes& input, std::size_t expectedSize)
{
    Bytes output;
    output.reserve(expectedSize);
    Source = &input;
    SourceAt = 0;
    Sink = &output;
    entry(&ReadSource, &WriteSink);
    return output;
}

enum class TKind { Text, Binary, Random };

// Each static is built once, on first use. Data is called before the timed loop, so generating the
// data is never timed.
const Bytes& Data(TKind kind)
{
    static const Bytes Text = lzhbench::TextData(DataSize);
    static const Bytes Binary = lzhbench::BinaryData(DataSize);
    static const Bytes Random = lzhbench::RandomData(DataSize);
    return kind == TKind::Text ? Text : kind == TKind::Binary ? Binary : Random;
}

// For example, 8,388,608 bytes compressed to 4,194,304 give a ratio of 0.5.
void SetThroughput(benchmark::State& state, std::size_t originalSize, std::size_t streamSize)
{
    const auto bytes = static_cast<double>(originalSize) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["MB/s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
    state.counters["ratio"] = static_cast<double>(streamSize) / static_cast<double>(originalSize);
}

void BM_LZHEncode(benchmark::State& state, TKind kind)
{
    const Bytes& input = Data(kind);
    if (!LZHInit()) {
        state.SkipWithError("LZHInit failed");
        return;
    }
    std::size_t streamSize = 0;
    for (auto _ : state) {
        // The bound n + n/8 + 1 is 9,437,185 bytes for 8 MiB.
        const Bytes stream = Run(&LZHEncode, input, input.size() + input.size() / 8 + 1);
        streamSize = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    SetThroughput(state, input.size(), streamSize);
    LZHDone();
}

void BM_LZHDecode(benchmark::State& state, TKind kind)
{
    const Bytes& input = Data(kind);
    if (!LZHInit()) {
        state.SkipWithError("LZHInit failed");
        return;
    }
    // The stream is made once, outside the timed loop, so only expansion is measured.
    const Bytes stream = Run(&LZHEncode, input, input.size() + input.size() / 8 + 1);
    for (auto _ : state) {
        const Bytes output = Run(&LZHDecode, stream, input.size());
        // The comparison sits inside the timed loop, so its cost is part of the decode figure.
        if (output != input) {
            state.SkipWithError("decoded data differs from the input");
            break;
        }
        benchmark::DoNotOptimize(output.data());
    }
    SetThroughput(state, input.size(), stream.size());
    LZHDone();
}

BENCHMARK_CAPTURE(BM_LZHEncode, text, TKind::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHEncode, binary, TKind::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHEncode, random, TKind::Random)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHDecode, text, TKind::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHDecode, binary, TKind::Binary)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHDecode, random, TKind::Random)->Unit(benchmark::kMillisecond);

// Returns true only if every byte was written and the file closed without error; fclose runs
// either way.
bool WriteFile(const std::string& name, const Bytes& bytes)
{
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

// --write-data is looked for before benchmark::Initialize sees the arguments. The first argument
// that matches wins, and the program then exits without running any benchmark.
int main(int argc, char** argv)
{
    const std::string flag = "--write-data=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
            // The folder is everything after the equals sign; it is not created, so it must
            // already exist.
            const std::string folder = argv[i] + flag.size();
            const bool ok = WriteFile(folder + "/text.bin", Data(TKind::Text)) &&
                            WriteFile(folder + "/binary.bin", Data(TKind::Binary)) &&
                            WriteFile(folder + "/random.bin", Data(TKind::Random));
            if (!ok)
                std::fprintf(stderr, "cannot write the data to %s\n", folder.c_str());
            return ok ? 0 : 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
