// Arbitrary bytes as a file to decrypt in place, with Compression set, the
// way the window and the command line run it. The first byte picks what the
// rest of the input is:
//   even: the file itself, as a user may hand over any file at all. The
//         header check almost always fails, so this holds the wrong-password
//         path, short files included: the file must come out byte-identical.
//   odd:  a payload that is first encrypted with Compression off, so that the
//         check passes and Decrypt expands arbitrary bytes as a compressed
//         stream: the result must be what the plain reference decoder makes
//         of them.
// Either way the run must end without an exception, leave no temporary file
// and stay inside its buffers (the sanitizers watch).
#include "ReferenceCodec.h"
#include "cipher/CryptLib.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Keys of the fuzz run's own; any pair works, the run only needs one.
constexpr std::int32_t FuzzAddKey = 12345678;
constexpr std::int32_t FuzzMultKey = 87654321;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// The work folder's name, kept in plain storage so that the exit handler can
// still read it while static objects are being destroyed.
char FolderName[4096];

void RemoveWorkFolder()
{
    std::error_code error;
    fs::remove_all(FolderName, error);
}

// One folder for the whole run, on a memory file system where there is one:
// every operation flushes its result to disk, which costs nothing there.
fs::path WorkFolder()
{
    if (FolderName[0] == 0) {
        std::error_code error;
        const fs::path base = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string pattern = (base / "vorlint-fuzz-XXXXXX").string();
        if (pattern.size() >= sizeof FolderName)
            Fail("temporary folder name too long");
        pattern.copy(FolderName, pattern.size());
        if (mkdtemp(FolderName) == nullptr)
            Fail("cannot make a work folder");
        std::atexit(RemoveWorkFolder);
    }
    return fs::path(FolderName);
}

void WriteFile(const fs::path& name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file)
        Fail("cannot write the input file");
}

Bytes ReadFile(const fs::path& name)
{
    std::ifstream file(name, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void Run(TCryptLib& lib, const fs::path& name, bool encrypt, bool compression)
{
    lib.SetInfile(name.string());
    lib.SetOutfile(name.string());
    lib.SetCompression(compression);
    try {
        if (encrypt)
            lib.Encrypt();
        else
            lib.Decrypt();
    } catch (const std::exception& e) {
        Fail(std::string(encrypt ? "Encrypt" : "Decrypt") + " raised: " + e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool payloadMode = (data[0] & 1) != 0;
    const Bytes rest(data + 1, data + size);

    const fs::path name = WorkFolder() / "file";
    WriteFile(name, rest.data(), rest.size());

    TCryptLib lib(nullptr);
    lib.SetPassword("fuzz");
    lib.SetAddKey(FuzzAddKey);
    lib.SetMultKey(FuzzMultKey);
    lib.SetTerminateFiles(false);
    int badPassword = 0;
    lib.SetOnBadPassword([&](TComponent*) { ++badPassword; });

    if (payloadMode) {
        Run(lib, name, true, false);
        Run(lib, name, false, true);
        if (badPassword != 0)
            Fail("a file just encrypted failed the password check");
        if (ReadFile(name) != lzhtest::ReferenceDecode(rest))
            Fail("the expanded file differs from the reference decoder's output");
    } else {
        Run(lib, name, false, true);
        if (badPassword > 1)
            Fail("OnBadPassword ran more than once");
        if (badPassword == 1 && ReadFile(name) != rest)
            Fail("a file that failed the password check was changed");
    }

    std::error_code error;
    for (const auto& entry : fs::directory_iterator(WorkFolder(), error)) {
        if (entry.path().filename() != "file")
            Fail("left behind: " + entry.path().string());
    }
    fs::remove(name, error);
    return 0;
}
