// The compression and expansion passes: where the compressed data lies,
// what TempPackName and Infile name afterwards, and the two callbacks.

#include "FileFixture.h"

#include "cipher/CryptLib.h"
#include "cipher/PackPass.h"
#include "cipher/Settings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace files_test;

// Only compression varies between callers; the keys are always the window's pair and
// TerminateFiles is always on.
std::unique_ptr<TCryptLib> MakeLib(bool compression) {
    auto lib = std::make_unique<TCryptLib>(nullptr);
    lib->SetPassword("pack");
    lib->SetAddKey(WindowAddKey);
    lib->SetMultKey(WindowMultKey);
    lib->SetCompression(compression);
    lib->SetTerminateFiles(true);
    return lib;
}

TEST(CryptLibPackPass, CompressedDataLiesInTheFolderOfOutfileAndInfileNamesItAfterwards) {
    TTempDir dir;
    fs::create_directory(dir.Path() / "in");
    fs::create_directory(dir.Path() / "out");
    const Bytes plain = TestData(400000, 41);
    WriteBytes(dir / "in/f", plain);
    auto lib = MakeLib(true);
    std::set<std::string> whereCompressing;
    // The temporary file exists only while the pass runs, so the callback looks for it during the
    // Compressing phase.
    lib->SetOnProgress([&](TCryptLib*, TCryptPhase phase, std::uint64_t, std::uint64_t) {
        if (phase == TCryptPhase::Compressing) {
            for (const char* folder : {"in", "out"}) {
                if (fs::exists(dir.Path() / folder / "___.~~-")) {
                    whereCompressing.insert(folder);
                }
            }
        }
    });
    lib->SetInfile(dir / "in/f");
    lib->SetOutfile(dir / "out/e");
    lib->Encrypt();

    EXPECT_EQ(whereCompressing, std::set<std::string>{"out"});
    // After encryption, Infile and TempPackName still name the temporary file in Outfile's folder,
    // although the listings below show that the file is gone.
    EXPECT_EQ(lib->Infile(), dir / "out/___.~~-");
    EXPECT_EQ(TempPackName, dir / "out/___.~~-");
    EXPECT_EQ(Listing(dir.Path() / "in"), std::set<std::string>{"f"});
    EXPECT_EQ(Listing(dir.Path() / "out"), std::set<std::string>{"e"});
    EXPECT_EQ(ReadBytes(dir / "in/f"), plain);
    // The encrypted file is an 8-byte header followed by the compressed data, not by the plain
    // data.
    EXPECT_EQ(ReadBytes(dir / "out/e").size(), 8 + Compressed(plain).size());

    lib->SetInfile(dir / "out/e");
    lib->SetOutfile(dir / "in/d");
    lib->Decrypt();
    // On decryption the temporary file lies in the folder of Outfile, which is now "in".
    EXPECT_EQ(TempPackName, dir / "in/___.~~-");
    EXPECT_EQ(ReadBytes(dir / "in/d"), plain);
    EXPECT_EQ(Listing(dir.Path() / "in"), (std::set<std::string>{"d", "f"}));
}

TEST(CryptLibPackPass, OperationsWithoutAPassLeaveTempPackNameAsItWas) {
    TTempDir dir;
    WriteBytes(dir / "f", TestData(1000, 42));
    TempPackName = "as it was";
    // With compression off neither direction runs a pass, so TempPackName keeps its sentinel.
    auto plainLib = MakeLib(false);
    plainLib->SetInfile(dir / "f");
    plainLib->SetOutfile(dir / "f");
    plainLib->Encrypt();
    // Decrypt reuses Infile "f", which now holds the data encrypted in place.
    plainLib->SetOutfile(dir / "f");
    plainLib->Decrypt();
    EXPECT_EQ(TempPackName, "as it was");

    // A check that fails runs no expansion pass either.
    auto lib = MakeLib(true);
    lib->SetInfile(dir / "f");
    lib->SetOutfile(dir / "f");
    lib->Encrypt();
    // The sentinel is reset after Encrypt, which did set TempPackName, so only Decrypt's effect is
    // checked.
    TempPackName = "as it was";
    lib->SetPassword("wrong");
    int bad = 0;
    lib->SetOnBadPassword([&](TComponent*) { ++bad; });
    lib->SetOutfile(dir / "f");
    lib->Decrypt();
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(TempPackName, "as it was");
}

TEST(CryptLibPackPass, ReadPackSourceFillsTheWholeInputBufferPerCall) {
    TTempDir dir;
    const Bytes data = TestData(IOBufSize + 1000, 43);
    WriteBytes(dir / "src", data);
    PackSource.Assign(dir / "src");
    PackSource.Reset(1);
    Bytes buffer(IOBufSize);
    Bytes got;
    const std::int32_t expected[] = {static_cast<std::int32_t>(IOBufSize), 1000, 0, 0};
    for (std::int32_t n : expected) {
        // Each call returns a full IOBufSize while the file has that much left, then the remaining
        // 1000, then 0 on every later call.
        EXPECT_EQ(ReadPackSource(buffer.data()), n);
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    PackSource.Close();
    EXPECT_EQ(got, data);
}

TEST(CryptLibPackPass, WritePackTargetWritesEveryByteAndAcceptsZero) {
    TTempDir dir;
    PackTarget.Assign(dir / "dst");
    PackTarget.Rewrite(1);
    const Bytes data = TestData(5000, 44);
    // A zero-length write returns 0 and must not disturb the bytes written after it.
    EXPECT_EQ(WritePackTarget(data.data(), 0), 0);
    EXPECT_EQ(WritePackTarget(data.data(), 3000), 3000);
    EXPECT_EQ(WritePackTarget(data.data() + 3000, 2000), 2000);
    PackTarget.Close();
    EXPECT_EQ(ReadBytes(dir / "dst"), data);
}

} // namespace
