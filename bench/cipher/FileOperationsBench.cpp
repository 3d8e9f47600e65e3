// Whole operations on a file, in place, with TerminateFiles set: Encrypt and
// Decrypt of a file of 16 and 256 MiB, with Compression off and on. Reports
// MB/s of the user's file (10^6 bytes per second, wall-clock time: the file
// work is part of what is measured) and the peak resident memory of the
// operation in MiB, which must stay the same whatever the file's size.
//
// The peak is the process's maximum resident set (getrusage ru_maxrss),
// taken back to the present size through /proc/self/clear_refs before each
// benchmark, so that it covers that benchmark alone.
//
// Set against EncodeBlockComponent of the same program:
//   vorlint_cipher_bench --benchmark_filter='File|EncodeBlockComponent'
//       --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include "cipher/CryptLib.h"
#include "cipher/Settings.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder with one file of `mebibytes` MiB that compresses a little, as
// real files do; removed when the benchmark ends.
class TBenchFile {
public:
    explicit TBenchFile(std::int64_t mebibytes) {
        std::string pattern = (fs::temp_directory_path() / "vorlint-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        FFolder = pattern;
        FName = (FFolder / "data").string();
        Size = static_cast<std::uint64_t>(mebibytes) << 20;
        static const char* const Words[] = {"cipher ", "block ", "header ", "salt ", "wipe ", "folder ", "\n"};
        std::mt19937 random(7);
        std::ofstream out(FName, std::ios::binary);
        std::vector<char> chunk;
        for (std::uint64_t written = 0; written < Size; written += chunk.size()) {
            chunk.clear();
            while (chunk.size() < (1U << 20)) {
                if (random() % 3 == 0) {
                    chunk.push_back(static_cast<char>(random()));
                } else {
                    for (const char* w = Words[random() % 7]; *w != 0; ++w) {
                        chunk.push_back(*w);
                    }
                }
            }
            chunk.resize(1U << 20);
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        }
    }
    ~TBenchFile() {
        std::error_code ec;
        fs::remove_all(FFolder, ec);
    }
    TBenchFile(const TBenchFile&) = delete;
    TBenchFile& operator=(const TBenchFile&) = delete;

    const std::string& Name() const { return FName; }
    std::uint64_t Size = 0;

private:
    fs::path FFolder;
    std::string FName;
};

void ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double PeakMemoryMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void Run(TCryptLib& lib, const std::string& name, bool encrypt) {
    lib.SetInfile(name);
    lib.SetOutfile(name);
    if (encrypt) {
        lib.Encrypt();
    } else {
        lib.Decrypt();
    }
}

// Arguments: file size in MiB, Compression (0 or 1). Each iteration runs the
// measured operation and, untimed, the one that restores the file.
void FileOperation(benchmark::State& state, bool encrypt) {
    TBenchFile file(state.range(0));
    TCryptLib lib(nullptr);
    lib.SetAddKey(WindowAddKey);
    lib.SetMultKey(WindowMultKey);
    lib.SetPassword("benchmark");
    lib.SetCompression(state.range(1) != 0);
    lib.SetTerminateFiles(true);
    int bad = 0;
    lib.SetOnBadPassword([&](TComponent*) { ++bad; });
    ResetPeakMemory();
    for (auto _ : state) {
        if (!encrypt) {
            state.PauseTiming();
            Run(lib, file.Name(), true);
            state.ResumeTiming();
        }
        Run(lib, file.Name(), encrypt);
        if (encrypt) {
            state.PauseTiming();
            Run(lib, file.Name(), false);
            state.ResumeTiming();
        }
    }
    state.counters["peak_MiB"] = PeakMemoryMiB();
    if (bad != 0 || fs::file_size(file.Name()) != file.Size) {
        state.SkipWithError("the file did not come back");
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(file.Size) / 1e6,
                           benchmark::Counter::kIsRate);
}

void EncryptFile(benchmark::State& state) {
    FileOperation(state, true);
}
void DecryptFile(benchmark::State& state) {
    FileOperation(state, false);
}

BENCHMARK(EncryptFile)
    ->ArgNames({"MiB", "lzh"})
    ->ArgsProduct({{16, 256}, {0, 1}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DecryptFile)
    ->ArgNames({"MiB", "lzh"})
    ->ArgsProduct({{16, 256}, {0, 1}})
    ->Iterations(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
