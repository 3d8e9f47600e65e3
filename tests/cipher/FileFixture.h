#pragma once
// Helpers for the tests of whole operations: a folder per test that the test
// removes, file contents, what a folder holds, the open descriptors of the
// process, the LZH stream of a byte block, and a plain model of a complete
// encrypted file built on the plain cipher model (ReferenceCipher.h).

#include "ReferenceCipher.h"

#include "lzh/LZH.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace files_test {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (fs::temp_directory_path() / "vorlint-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        FPath = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        // Folders made read-only by a test must not stop the removal.
        for (const auto& entry : fs::recursive_directory_iterator(FPath, ec)) {
            if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(FPath, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const fs::path& Path() const { return FPath; }
    // The full name of `name` in this folder, as the component takes it.
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

private:
    fs::path FPath;
};

inline Bytes ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + name);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& name, const Bytes& bytes, mode_t mode = 0644) {
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + name);
        }
    }
    fs::permissions(name, static_cast<fs::perms>(mode), fs::perm_options::replace);
}

inline mode_t ModeOf(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + name);
    }
    return st.st_mode & 07777;
}

// The names in a folder, sorted.
inline std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Open descriptors of this process.
inline long OpenDescriptorCount() {
    long n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

// Test data that compresses a little, as real files do: runs of words with
// random bytes in between. The same size and seed give the same bytes.
inline Bytes TestData(std::size_t size, std::uint32_t seed = 1) {
    static const char* const Words[] = {"cipher ", "block ", "header ", "salt ", "wipe ", "folder ", "\n"};
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        if (random() % 3 == 0) {
            data.push_back(static_cast<std::uint8_t>(random()));
        } else {
            const char* word = Words[random() % std::size(Words)];
            for (; *word != 0 && data.size() < size; ++word) {
                data.push_back(static_cast<std::uint8_t>(*word));
            }
        }
    }
    return data;
}

// The message of the Exception that `action` raises; "<none>" when it
// raises none.
inline std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "<none>";
}

// --- the LZH stream of a byte block, run in memory ---------------------------

namespace lzh_memory {
inline const Bytes* Input = nullptr;
inline std::size_t Position = 0;
inline Bytes* Output = nullptr;

inline std::int32_t Read(std::uint8_t* buffer) {
    const std::size_t n = std::min<std::size_t>(IOBufSize, Input->size() - Position);
    std::copy_n(Input->begin() + static_cast<std::ptrdiff_t>(Position), n, buffer);
    Position += n;
    return static_cast<std::int32_t>(n);
}

inline std::int32_t Write(const std::uint8_t* buffer, std::int32_t count) {
    Output->insert(Output->end(), buffer, buffer + count);
    return count;
}
} // namespace lzh_memory

// The compression unit's stream of `data`: the payload that an encryption
// with Compression set enciphers.
inline Bytes Compressed(const Bytes& data) {
    Bytes out;
    lzh_memory::Input = &data;
    lzh_memory::Position = 0;
    lzh_memory::Output = &out;
    if (!LZHInit()) {
        throw std::runtime_error("LZHInit failed");
    }
    LZHEncode(lzh_memory::Read, lzh_memory::Write);
    LZHDone();
    return out;
}

// --- a plain model of a complete encrypted file ------------------------------

// The checksum of the header: reflected CRC-32 steps (polynomial 0xEDB88320)
// from 0, without the final inversion.
inline std::uint32_t ModelCrc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return crc;
}

inline std::uint32_t ModelPiece(const std::string& password, std::size_t start) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4 && start + i < password.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(password[start + i]);
        if (c == 0) {
            break;
        }
        word |= std::uint32_t{c} << (8 * i);
    }
    return word;
}

inline std::uint32_t Milliseconds(const TTimeOfDay& t) {
    return static_cast<std::uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 1000 + t.Millisecond);
}

// The complete encrypted file of `payload` made at time of day `time`. Only
// the low 32 bits of `payloadLength` enter the header; the body is the
// payload enciphered in blocks of 32768 bytes. With `headerOnly` the body is
// left out (for payloads too large to hold in memory).
inline Bytes ModelEncrypted(const Bytes& payload, const std::string& password, std::int32_t addKey,
                            std::int32_t multKey, const TTimeOfDay& time, std::uint64_t payloadLength,
                            bool headerOnly = false) {
    TReferenceCipher model;
    model.AddKey = addKey;
    model.MultKey = multKey;
    const std::uint32_t keyC = ModelPiece(password, 8);
    const std::uint32_t keyB = ModelPiece(password, 4);
    const std::uint32_t keyA = ModelPiece(password, 0);
    model.Seed = Milliseconds(time);
    const std::uint32_t salt = model.DrawBelow(4294967294U);
    Bytes check(16);
    model.Seed = keyA;
    for (int i = 0; i < 4; ++i) {
        check[i] = static_cast<std::uint8_t>(model.DrawBelow(255));
    }
    model.Seed = keyB;
    for (int i = 4; i < 8; ++i) {
        check[i] = static_cast<std::uint8_t>(model.DrawBelow(255));
    }
    model.Seed = keyC;
    for (int i = 8; i < 16; ++i) {
        check[i] = static_cast<std::uint8_t>(model.DrawBelow(255));
    }
    model.Seed = keyA;
    model.KeyB = keyB;
    model.KeyC = keyC;
    model.Encode(check.data(), 16);
    const std::uint32_t value = ModelCrc(check.data(), 16) ^ salt ^ static_cast<std::uint32_t>(payloadLength);
    Bytes file(8);
    for (int i = 0; i < 4; ++i) {
        file[i] = static_cast<std::uint8_t>(value >> (8 * i));
        file[4 + i] = static_cast<std::uint8_t>(salt >> (8 * i));
    }
    model.Encode(file.data(), 8);
    if (headerOnly) {
        return file;
    }
    for (std::size_t at = 0; at < payload.size(); at += 32768) {
        Bytes block(payload.begin() + static_cast<std::ptrdiff_t>(at),
                    payload.begin() + static_cast<std::ptrdiff_t>(std::min(payload.size(), at + 32768)));
        model.Encode(block.data(), static_cast<std::int32_t>(block.size()));
        file.insert(file.end(), block.begin(), block.end());
    }
    return file;
}

// Index of the first byte where two blocks differ, or -1 when they are equal.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

} // namespace files_test
