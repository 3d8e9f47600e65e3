// Whole operations on files: round trips, the exact encrypted file, the
// wrong-password path, in-place replacement, temporary names that are taken,
// names of one file, links, files that are not regular, permission bits,
// wiping, progress, cancel and one operation at a time.

#include "ClockGuard.h"
#include "FileFixture.h"
#include "TestAccess.h"

#include "cipher/CryptLib.h"
#include "cipher/FileOperation.h"
#include "cipher/Generator.h"
#include "cipher/Settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

using namespace files_test;
using Access = TCryptLibTestAccess;

// The password for every test that does not set its own.
const std::string Password = "secret";

// A component with the window key pair and the given compression and wipe flags, so each test
// varies only what it checks.
std::unique_ptr<TCryptLib> MakeLib(bool compression, bool terminate) {
    auto lib = std::make_unique<TCryptLib>(nullptr);
    lib->SetPassword(Password);
    lib->SetAddKey(WindowAddKey);
    lib->SetMultKey(WindowMultKey);
    lib->SetCompression(compression);
    lib->SetTerminateFiles(terminate);
    return lib;
}

// Sets both names before each run. The component's properties may change during an operation, so
// they are reset every time.
void RunOperation(TCryptLib& lib, bool encrypt, const std::string& in, const std::string& out) {
    lib.SetInfile(in);
    lib.SetOutfile(out);
    if (encrypt) {
        lib.Encrypt();
    } else {
        lib.Decrypt();
    }
}

// Every byte of an open descriptor's file, read from its start.
Bytes ReadDescriptor(int fd) {
    // The size comes from fstat, and pread reads at explicit offsets. This works on a file whose
    // last name is gone and leaves the descriptor's position alone. A read that returns zero or an
    // error stops the loop, and the result is cut to what was read.
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// The bytes of a wipe of `size` bytes: WipedSize(size) bytes of the record.
Bytes WipePattern(std::uint64_t size) {
    // Whole wipe records up to WipedSize(size). With the 256-byte records the wipe test expects,
    // size 1000 gives four records, 1024 bytes.
    Bytes pattern;
    for (std::uint64_t at = 0; at < WipedSize(size); at += WipeRecordSize) {
        pattern.insert(pattern.end(), WipeBlock(), WipeBlock() + WipeRecordSize);
    }
    return pattern;
}

// --- round trips --------------------------------------------------------------

struct TRoundTrip {
    std::size_t Size;
    bool Compression;
    bool InPlace;
    bool Terminate;
};

void PrintTo(const TRoundTrip& p, std::ostream* os) {
    *os << p.Size << " bytes, Compression " << p.Compression << ", in place " << p.InPlace << ", TerminateFiles "
        << p.Terminate;
}

class RoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

// Encrypt, then decrypt, checking sizes, modes, file names and the component's name properties
// after each step.
TEST_P(RoundTrip, DecryptRestoresEveryByteAndTheEncryptedFileIsEightPlusPayload) {
    const TRoundTrip& p = GetParam();
    TTempDir dir;
    const Bytes plain = TestData(p.Size, static_cast<std::uint32_t>(p.Size) + 7);
    const std::string source = dir / "plain.dat";
    WriteBytes(source, plain, 0640);
    const std::string encrypted = p.InPlace ? source : dir / "out.enc";
    const std::string decrypted = p.InPlace ? source : dir / "out.dec";
    auto lib = MakeLib(p.Compression, p.Terminate);
    // A correct round trip must never raise the bad-password event, so any call is counted.
    int badPassword = 0;
    lib->SetOnBadPassword([&](TComponent*) { ++badPassword; });

    RunOperation(*lib, true, source, encrypted);
    // The encrypted file is an 8-byte header plus the payload: the LZH stream of the data with
    // Compression, the plain bytes without it.
    const std::size_t payload = p.Compression ? Compressed(plain).size() : plain.size();
    EXPECT_EQ(ReadBytes(encrypted).size(), 8 + payload);
    // The result takes the source's mode, 0640, whether it replaced the source or was written
    // under a new name.
    EXPECT_EQ(ModeOf(encrypted), 0640U);
    if (p.InPlace) {
        EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"plain.dat"}));
        // After an in-place run, Outfile reports the temporary target name "___.~--" and Infile
        // the source. With separate names and Compression, Infile reports "___.~~-".
        EXPECT_EQ(lib->Outfile(), dir / "___.~--");
        EXPECT_EQ(lib->Infile(), source);
    } else {
        EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"out.enc", "plain.dat"}));
        EXPECT_EQ(ReadBytes(source), plain);
        EXPECT_EQ(lib->Outfile(), encrypted);
        EXPECT_EQ(lib->Infile(), p.Compression ? dir / "___.~~-" : source);
    }

    RunOperation(*lib, false, encrypted, decrypted);
    EXPECT_EQ(badPassword, 0);
    const Bytes result = ReadBytes(decrypted);
    EXPECT_EQ(result.size(), plain.size());
    EXPECT_EQ(FirstDifference(result, plain), -1);
    // Decrypting carries the 0640 mode on once more.
    EXPECT_EQ(ModeOf(decrypted), 0640U);
    if (p.InPlace) {
        EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"plain.dat"}));
    } else {
        EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"out.dec", "out.enc", "plain.dat"}));
    }
}

// Builds a readable name such as "size8_lzh_inplace_wipe" for size 8 with Compression, in place,
// with TerminateFiles.
std::string RoundTripName(const ::testing::TestParamInfo<TRoundTrip>& info) {
    const TRoundTrip& p = info.param;
    return "size" + std::to_string(p.Size) + (p.Compression ? "_lzh" : "_plain") +
           (p.InPlace ? "_inplace" : "_separate") + (p.Terminate ? "_wipe" : "_delete");
}

std::vector<TRoundTrip> RoundTrips() {
    std::vector<TRoundTrip> cases;
    // Sizes at 0, 1 and 8, around the 32768-byte block, and 3,000,017 bytes (ninety-two blocks,
    // the last short). Seven sizes times eight flag combinations give 56 cases.
    for (std::size_t size : {0UL, 1UL, 8UL, 32767UL, 32768UL, 32769UL, 3UL * 1000 * 1000 + 17}) {
        for (bool compression : {false, true}) {
            for (bool inPlace : {true, false}) {
                for (bool terminate : {false, true}) {
                    cases.push_back({size, compression, inPlace, terminate});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, RoundTrip, ::testing::ValuesIn(RoundTrips()), RoundTripName);

// --- the exact encrypted file -------------------------------------------------

TEST(CryptLibFiles, TheHeaderModelMatchesTheKnownChecksum) {
    // The model's checksum is what the header is built on: pin it first.
    const std::string text = "123456789";
    // Pins ModelCrc on a fixed input, so the exact-file test below rests on a checksum known to be
    // right.
    EXPECT_EQ(ModelCrc(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0x2DFD2D88U);
}

struct TFormatCase {
    const char* Name;
    std::size_t Size;
    bool Compression;
    std::string Password;
    std::int32_t AddKey;
    std::int32_t MultKey;
};

// Block-boundary sizes, passwords of different lengths (twelve characters fill all three key
// words), negative and near-maximum key pairs, and compressed cases including an empty input.
const TFormatCase FormatCases[] = {
    {"empty", 0, false, "secret", WindowAddKey, WindowMultKey},
    {"one byte", 1, false, "secret", WindowAddKey, WindowMultKey},
    {"eight bytes", 8, false, "", WindowAddKey, WindowMultKey},
    {"one short of a block", 32767, false, "abcdefghijkl", WindowAddKey, WindowMultKey},
    {"one block", 32768, false, "secret", -7, -123456789},
    {"one byte over a block", 32769, false, "pw", 2147483646, 1},
    {"several blocks", 100000, false, "secret", DefaultAddKey, DefaultMultKey},
    {"compressed", 100000, true, "secret", WindowAddKey, WindowMultKey},
    {"compressed empty", 0, true, "secret", WindowAddKey, WindowMultKey},
};

TEST(CryptLibFiles, EncryptedFileIsExactlyTheModelsBytes) {
    // Fixed time 13:05:42.123, which Milliseconds turns into ((13*60+5)*60+42)*1000+123 =
    // 47,142,123, the seed the model draws the salt from.
    const TTimeOfDay time{13, 5, 42, 123};
    TFixedClock clock(time);
    for (const TFormatCase& c : FormatCases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const Bytes plain = TestData(c.Size, 3);
        WriteBytes(dir / "f", plain);
        TCryptLib lib(nullptr);
        lib.SetPassword(c.Password);
        lib.SetAddKey(c.AddKey);
        lib.SetMultKey(c.MultKey);
        lib.SetCompression(c.Compression);
        RunOperation(lib, true, dir / "f", dir / "f");
        const Bytes payload = c.Compression ? Compressed(plain) : plain;
        // The model builds the header from the same time, password and keys, and the length of the
        // payload. The whole file must match it byte for byte.
        const Bytes expected = ModelEncrypted(payload, c.Password, c.AddKey, c.MultKey, time, payload.size());
        EXPECT_EQ(FirstDifference(ReadBytes(dir / "f"), expected), -1);
    }
}

TEST(CryptLibFiles, TwoEncryptionsDifferInTheHeaderAndBothDecrypt) {
    TTempDir dir;
    const Bytes plain = TestData(5000, 9);
    WriteBytes(dir / "plain", plain);
    auto lib = MakeLib(true, false);
    // The two encryptions are one millisecond apart, so they draw different salts.
    TFixedClock clock({10, 0, 0, 1});
    RunOperation(*lib, true, dir / "plain", dir / "a");
    clock.Set({10, 0, 0, 2});
    RunOperation(*lib, true, dir / "plain", dir / "b");
    const Bytes a = ReadBytes(dir / "a");
    const Bytes b = ReadBytes(dir / "b");
    ASSERT_EQ(a.size(), b.size());
    // Same payload and same length, but different salts give different headers. Only the first 8
    // bytes are compared.
    EXPECT_NE(Bytes(a.begin(), a.begin() + 8), Bytes(b.begin(), b.begin() + 8));
    RunOperation(*lib, false, dir / "a", dir / "a");
    RunOperation(*lib, false, dir / "b", dir / "b");
    EXPECT_EQ(ReadBytes(dir / "a"), plain);
    EXPECT_EQ(ReadBytes(dir / "b"), plain);
}

// --- the wrong-password path ----------------------------------------------------

struct TBadFile {
    // The label of one bad-input case.
    std::string Name;
    // Makes the file to decrypt from an encrypted one (or ignores it).
    std::function<Bytes(const Bytes& encrypted)> Make;
    // The password used for the decrypt attempt.
    std::string Password;
};

// Four named cases plus truncations to 0..7 bytes, all shorter than the 8-byte header: twelve in
// all.
std::vector<TBadFile> BadFiles() {
    std::vector<TBadFile> cases = {
        {"wrong password", [](const Bytes& e) { return e; }, "Secret"},
        {"never encrypted", [](const Bytes&) { return TestData(1000, 5); }, Password},
        {"one byte appended", [](const Bytes& e) { Bytes b = e; b.push_back(0x5A); return b; }, Password},
        {"one byte removed", [](const Bytes& e) { return Bytes(e.begin(), e.end() - 1); }, Password},
    };
    for (std::size_t n = 0; n < 8; ++n) {
        cases.push_back({std::to_string(n) + " bytes", [n](const Bytes& e) { return Bytes(e.begin(), e.begin() + n); },
                         Password});
    }
    return cases;
}

// Each bad file is decrypted with and without Compression, in place and to a separate Outfile: 48
// runs.
TEST(CryptLibFiles, DecryptThatFailsTheCheckChangesNothingAndCallsOnBadPasswordOnce) {
    const Bytes plain = TestData(70000, 11);
    for (const TBadFile& bad : BadFiles()) {
        for (bool compression : {false, true}) {
            for (bool inPlace : {true, false}) {
                SCOPED_TRACE(bad.Name + (compression ? ", compression" : "") + (inPlace ? ", in place" : ", separate"));
                TTempDir dir;
                WriteBytes(dir / "plain", plain);
                auto lib = MakeLib(compression, true);
                RunOperation(*lib, true, dir / "plain", dir / "plain");
                // A genuine encrypted file is made first, then replaced by the case's altered
                // version.
                const Bytes input = bad.Make(ReadBytes(dir / "plain"));
                WriteBytes(dir / "plain", input);
                // An existing Outfile keeps its content.
                const Bytes existing = TestData(300, 2);
                WriteBytes(dir / "out", existing);
                const auto before = Listing(dir.Path());
                // The descriptor count before the attempt, to show the failed check leaves none
                // open.
                const long descriptors = OpenDescriptorCount();

                std::vector<TComponent*> senders;
                std::set<std::string> duringEvent;
                bool filesOpen = true;
                // The handler records who sent the event, the folder's listing and whether either
                // file is open at that moment.
                lib->SetOnBadPassword([&](TComponent* sender) {
                    senders.push_back(sender);
                    duringEvent = Listing(dir.Path());
                    filesOpen = Access::Source(*lib).IsOpen() || Access::Target(*lib).IsOpen();
                });
                lib->SetPassword(bad.Password);
                // A failed check is reported only through the event. The call returns without an
                // exception.
                EXPECT_EQ(MessageOf([&] { RunOperation(*lib, false, dir / "plain", inPlace ? dir / "plain" : dir / "out"); }),
                          "<none>");
                // Exactly one event per failed decrypt, sent by the component itself.
                ASSERT_EQ(senders.size(), 1U);
                EXPECT_EQ(senders[0], lib.get());
                // By the time the event runs, both files are closed and the
                // temporary target is gone.
                EXPECT_EQ(duringEvent, before);
                EXPECT_FALSE(filesOpen);
                // The input, the existing Outfile and the folder's names are all unchanged.
                EXPECT_EQ(ReadBytes(dir / "plain"), input);
                EXPECT_EQ(ReadBytes(dir / "out"), existing);
                EXPECT_EQ(Listing(dir.Path()), before);
                EXPECT_EQ(OpenDescriptorCount(), descriptors);
            }
        }
    }
}

// With no OnBadPassword handler set, a wrong password still throws nothing and leaves the
// encrypted file and the folder as they were.
TEST(CryptLibFiles, WrongPasswordWithoutHandlerReturnsQuietly) {
    TTempDir dir;
    const Bytes plain = TestData(100, 4);
    WriteBytes(dir / "f", plain);
    auto lib = MakeLib(false, false);
    RunOperation(*lib, true, dir / "f", dir / "f");
    const Bytes encrypted = ReadBytes(dir / "f");
    lib->SetPassword("other");
    EXPECT_EQ(MessageOf([&] { RunOperation(*lib, false, dir / "f", dir / "f"); }), "<none>");
    EXPECT_EQ(ReadBytes(dir / "f"), encrypted);
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"f"}));
}

// Decrypting a compressed file without Compression stops after deciphering, so the file holds the
// LZH stream, equal to Compressed(plain).
TEST(CryptLibFiles, CompressedFileDecryptedWithoutCompressionGivesTheStream) {
    TTempDir dir;
    const Bytes plain = TestData(50000, 6);
    WriteBytes(dir / "f", plain);
    auto lib = MakeLib(true, false);
    RunOperation(*lib, true, dir / "f", dir / "f");
    lib->SetCompression(false);
    RunOperation(*lib, false, dir / "f", dir / "f");
    EXPECT_EQ(ReadBytes(dir / "f"), Compressed(plain));
}

// --- temporary names that are taken --------------------------------------------

struct TTakenCase {
    // One case with a foreign file sitting under one of the two temporary names.
    const char* Name;
    bool Encrypt;
    bool InPlace;
    const char* Taken;
};

// Both temporary names, taken in each direction, in place and with separate names: eight cases.
const TTakenCase TakenCases[] = {
    {"encrypt in place, target name", true, true, "___.~--"},
    {"encrypt in place, pack name", true, true, "___.~~-"},
    {"encrypt separate, target name", true, false, "___.~--"},
    {"encrypt separate, pack name", true, false, "___.~~-"},
    {"decrypt in place, target name", false, true, "___.~--"},
    {"decrypt in place, pack name", false, true, "___.~~-"},
    {"decrypt separate, target name", false, false, "___.~--"},
    {"decrypt separate, pack name", false, false, "___.~~-"},
};

// The operation must refuse with an EInOutError naming the taken file, and leave that file's bytes
// and mode, the source, the Outfile and the listing unchanged.
TEST(CryptLibFiles, AFileUnderATemporaryNameIsNeverTouchedAndStopsTheOperation) {
    const Bytes plain = TestData(40000, 8);
    for (const TTakenCase& c : TakenCases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        WriteBytes(dir / "f", plain);
        auto lib = MakeLib(true, true);
        // Decrypt cases need an encrypted source, made before the foreign file is laid down.
        if (!c.Encrypt) {
            RunOperation(*lib, true, dir / "f", dir / "f");
        }
        const Bytes source = ReadBytes(dir / "f");
        const Bytes foreign = TestData(777, 1);
        WriteBytes(dir / c.Taken, foreign, 0644);
        WriteBytes(dir / "out", TestData(10, 10));
        const auto before = Listing(dir.Path());

        try {
            RunOperation(*lib, c.Encrypt, dir / "f", c.InPlace ? dir / "f" : dir / "out");
            ADD_FAILURE() << "no exception";
        } catch (const EInOutError& e) {
            // The message contains the full path of the taken name.
            EXPECT_NE(e.Message().find(dir / c.Taken), std::string::npos) << e.Message();
        }
        EXPECT_EQ(ReadBytes(dir / c.Taken), foreign);
        EXPECT_EQ(ModeOf(dir / c.Taken), 0644U);
        EXPECT_EQ(ReadBytes(dir / "f"), source);
        EXPECT_EQ(ReadBytes(dir / "out"), TestData(10, 10));
        EXPECT_EQ(Listing(dir.Path()), before);
    }
}

// --- names of one file, links ----------------------------------------------------

TEST(CryptLibFiles, TwoNamesOfOneFileWorkInPlace) {
    TTempDir dir;
    const Bytes plain = TestData(50000, 12);
    WriteBytes(dir / "a", plain);
    // "dir/./a" is a second name for the same file, so the run counts as in place.
    const std::string other = dir.Path().string() + "/./a";
    auto lib = MakeLib(true, true);
    RunOperation(*lib, true, dir / "a", other);
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"a"}));
    // One file remains, holding the header plus the compressed payload, and Outfile reports the
    // temporary target name.
    EXPECT_EQ(ReadBytes(dir / "a").size(), 8 + Compressed(plain).size());
    EXPECT_EQ(lib->Outfile(), dir / "___.~--");
    RunOperation(*lib, false, other, dir / "a");
    EXPECT_EQ(ReadBytes(dir / "a"), plain);
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"a"}));
}

TEST(CryptLibFiles, ANameWithoutAFolderWorksInTheCurrentFolder) {
    TTempDir dir;
    const Bytes plain = TestData(40000, 28);
    WriteBytes(dir / "a", plain);
    const fs::path previous = fs::current_path();
    // Relative names resolve against the test folder. The previous folder is restored right after
    // the runs, before any check.
    fs::current_path(dir.Path());
    auto lib = MakeLib(true, true);
    std::string outfile;
    std::string message = MessageOf([&] {
        RunOperation(*lib, true, "a", "a");
        outfile = lib->Outfile();
        RunOperation(*lib, false, "a", "a");
    });
    fs::current_path(previous);
    EXPECT_EQ(message, "<none>");
    // With a name that has no folder, the reported temporary target has no folder either.
    EXPECT_EQ(outfile, "___.~--");
    EXPECT_EQ(ReadBytes(dir / "a"), plain);
    EXPECT_EQ(Listing(dir.Path()), std::set<std::string>{"a"});
}

// The link is kept as a link, its target file receives the result, and no temporary file remains
// next to the link or next to the file.
TEST(CryptLibFiles, InPlaceThroughASymbolicLinkWorksOnItsFileAndKeepsTheLink) {
    for (bool otherFolder : {false, true}) {
        SCOPED_TRACE(otherFolder ? "file in another folder" : "file beside the link");
        TTempDir dir;
        fs::create_directory(dir.Path() / "sub");
        const std::string real = otherFolder ? dir / "sub/real" : dir / "real";
        const Bytes plain = TestData(40000, 13);
        WriteBytes(real, plain, 0600);
        // A relative link target: "real" beside the link, or "sub/real" in another folder.
        fs::create_symlink(otherFolder ? "sub/real" : "real", dir.Path() / "link");
        auto lib = MakeLib(false, true);

        RunOperation(*lib, true, dir / "link", dir / "link");
        EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
        EXPECT_EQ(fs::read_symlink(dir.Path() / "link"), otherFolder ? "sub/real" : "real");
        // The linked file holds 8 header bytes plus the plain payload, since Compression is off
        // here.
        EXPECT_EQ(ReadBytes(real).size(), 8 + plain.size());
        // No temporary file is left in either folder.
        const std::set<std::string> top =
            otherFolder ? std::set<std::string>{"link", "sub"} : std::set<std::string>{"link", "real", "sub"};
        EXPECT_EQ(Listing(dir.Path()), top);
        // With the file in "sub", that folder holds only it. Otherwise "sub" stays empty.
        EXPECT_EQ(Listing(dir.Path() / "sub"), otherFolder ? std::set<std::string>{"real"} : std::set<std::string>{});

        RunOperation(*lib, false, dir / "link", dir / "link");
        EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
        EXPECT_EQ(ReadBytes(real), plain);
    }
}

// An Outfile that is a symbolic link keeps the link. The result goes into the file it points to,
// and no temporary file remains in either folder.
TEST(CryptLibFiles, ASymbolicLinkAsOutfileReceivesTheResultInItsFileAndStays) {
    TTempDir dir;
    fs::create_directory(dir.Path() / "sub");
    const Bytes plain = TestData(5000, 26);
    WriteBytes(dir / "plain", plain);
    WriteBytes(dir / "sub/old", TestData(50, 27));
    fs::create_symlink("sub/old", dir.Path() / "link");
    auto lib = MakeLib(true, true);
    RunOperation(*lib, true, dir / "plain", dir / "link");
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link"));
    EXPECT_EQ(ReadBytes(dir / "sub/old").size(), 8 + Compressed(plain).size());
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"link", "plain", "sub"}));
    EXPECT_EQ(Listing(dir.Path() / "sub"), std::set<std::string>{"old"});
    RunOperation(*lib, false, dir / "link", dir / "plain.out");
    EXPECT_EQ(ReadBytes(dir / "plain.out"), plain);
}

// A file with a second hard link is refused in each direction, whether it is named as Infile only
// or also as Outfile through the other link: four runs.
TEST(CryptLibFiles, AFileWithOtherHardLinksIsRefusedBeforeAnythingChanges) {
    for (bool encrypt : {true, false}) {
        for (bool byOutfile : {false, true}) {
            SCOPED_TRACE(std::string(encrypt ? "encrypt" : "decrypt") + (byOutfile ? ", Outfile is the link" : ""));
            TTempDir dir;
            const Bytes plain = TestData(3000, 14);
            WriteBytes(dir / "a", plain);
            fs::create_hard_link(dir.Path() / "a", dir.Path() / "b");
            const auto before = Listing(dir.Path());
            auto lib = MakeLib(true, true);
            const std::string message =
                MessageOf([&] { RunOperation(*lib, encrypt, dir / "a", byOutfile ? dir / "b" : dir / "a"); });
            // The message must mention hard links, and both names keep the original bytes.
            EXPECT_NE(message.find("hard links"), std::string::npos) << message;
            EXPECT_EQ(ReadBytes(dir / "a"), plain);
            EXPECT_EQ(ReadBytes(dir / "b"), plain);
            EXPECT_EQ(Listing(dir.Path()), before);
        }
    }
}

// During encryption, another file is renamed over the target name. The operation must report that
// the name was changed by another program, naming it, and leave the other file in place.
TEST(CryptLibFiles, AFileReplacedByAnotherProgramDuringTheOperationIsLeftAlone) {
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate names, Outfile appears meanwhile");
        TTempDir dir;
        const Bytes plain = TestData(100000, 29);
        WriteBytes(dir / "f", plain);
        const Bytes other = TestData(64, 30);
        auto lib = MakeLib(false, true);
        const std::string replaced = inPlace ? dir / "f" : dir / "out";
        bool done = false;
        // The handler acts on the first Encrypting progress call only, and the done flag prevents
        // a second replacement.
        lib->SetOnProgress([&](TCryptLib*, TCryptPhase phase, std::uint64_t, std::uint64_t) {
            if (phase == TCryptPhase::Encrypting && !done) {
                WriteBytes(dir / "other", other);
                fs::rename(dir.Path() / "other", replaced);
                done = true;
            }
        });
        const std::string message = MessageOf([&] { RunOperation(*lib, true, dir / "f", replaced); });
        EXPECT_NE(message.find("changed by another program"), std::string::npos) << message;
        EXPECT_NE(message.find(replaced), std::string::npos) << message;
        // The file put there during the run survives, and with separate names the source keeps its
        // bytes.
        EXPECT_EQ(ReadBytes(replaced), other);
        if (!inPlace) {
            EXPECT_EQ(ReadBytes(dir / "f"), plain);
        }
        const std::set<std::string> names = inPlace ? std::set<std::string>{"f"} : std::set<std::string>{"f", "out"};
        EXPECT_EQ(Listing(dir.Path()), names);
    }
}

// --- only regular files ------------------------------------------------------------

struct TIrregularCase {
    const char* Name;
    // Makes the unsuitable file in the folder and returns Infile and Outfile.
    std::function<std::pair<std::string, std::string>(const TTempDir&)> Make;
};

// A folder, a FIFO and a character device, each as source and as target. Each Make returns the
// Infile and Outfile to use.
const TIrregularCase IrregularCases[] = {
    {"folder as source", [](const TTempDir& d) {
         fs::create_directory(d.Path() / "x");
         return std::pair{d / "x", d / "x"};
     }},
    {"pipe as source", [](const TTempDir& d) {
         EXPECT_EQ(::mkfifo((d / "x").c_str(), 0600), 0);
         return std::pair{d / "x", d / "x"};
     }},
    {"device as source", [](const TTempDir& d) { return std::pair{std::string("/dev/zero"), d / "out"}; }},
    {"folder as target", [](const TTempDir& d) {
         fs::create_directory(d.Path() / "x");
         return std::pair{d / "f", d / "x"};
     }},
    {"pipe as target", [](const TTempDir& d) {
         EXPECT_EQ(::mkfifo((d / "x").c_str(), 0600), 0);
         return std::pair{d / "f", d / "x"};
     }},
    {"device as target", [](const TTempDir& d) { return std::pair{d / "f", std::string("/dev/null")}; }},
};

// Six cases in each direction. Each must fail with "File access denied" and leave the folder and
// "f" unchanged.
TEST(CryptLibFiles, OnlyRegularFilesAreProcessed) {
    for (const TIrregularCase& c : IrregularCases) {
        for (bool encrypt : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (encrypt ? ", encrypt" : ", decrypt"));
            TTempDir dir;
            const Bytes plain = TestData(500, 15);
            WriteBytes(dir / "f", plain);
            const auto [in, out] = c.Make(dir);
            const auto before = Listing(dir.Path());
            auto lib = MakeLib(true, true);
            // in and out are copied into named captures, since structured bindings cannot be
            // captured directly before C++20.
            EXPECT_EQ(MessageOf([&, in = in, out = out] { RunOperation(*lib, encrypt, in, out); }), "File access denied");
            EXPECT_EQ(Listing(dir.Path()), before);
            EXPECT_EQ(ReadBytes(dir / "f"), plain);
        }
    }
}

// A missing source in either direction and an Outfile in a missing folder are reported before any
// file is created.
TEST(CryptLibFiles, MissingSourceAndMissingFolderAreReportedBeforeAnythingIsCreated) {
    TTempDir dir;
    WriteBytes(dir / "f", TestData(10, 1));
    auto lib = MakeLib(true, true);
    EXPECT_EQ(MessageOf([&] { RunOperation(*lib, true, dir / "missing", dir / "missing"); }), "File not found");
    EXPECT_EQ(MessageOf([&] { RunOperation(*lib, false, dir / "missing", dir / "out"); }), "File not found");
    EXPECT_EQ(MessageOf([&] { RunOperation(*lib, true, dir / "f", dir / "nofolder/out"); }), "Invalid filename");
    EXPECT_EQ(Listing(dir.Path()), (std::set<std::string>{"f"}));
}

// --- permission bits --------------------------------------------------------------------

TEST(CryptLibFiles, TemporaryFilesAreOwnerOnlyAndTheResultTakesTheSourcesMode) {
    // Modes include 0755 and 0604 (0400 | 0200 | 0004). The result must take exactly the source's
    // mode each time.
    for (mode_t mode : {0600U, 0640U, 0644U, 0755U, 0400U | 0200U | 0004U}) {
        for (bool inPlace : {true, false}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + (inPlace ? " in place" : " separate"));
            TTempDir dir;
            const Bytes plain = TestData(70000, 16);
            WriteBytes(dir / "f", plain, mode);
            // An existing target of another mode does not pass its mode on.
            WriteBytes(dir / "out", TestData(5, 5), 0666);
            auto lib = MakeLib(true, true);
            std::map<std::string, mode_t> seen;
            // On each progress call, the handler records the mode of any temporary file that
            // exists at that moment.
            lib->SetOnProgress([&](TCryptLib*, TCryptPhase, std::uint64_t, std::uint64_t) {
                for (const char* name : {"___.~--", "___.~~-"}) {
                    if (fs::exists(dir.Path() / name)) {
                        seen[name] = ModeOf(dir / name);
                    }
                }
            });
            const std::string out = inPlace ? dir / "f" : dir / "out";
            RunOperation(*lib, true, dir / "f", out);
            EXPECT_EQ(ModeOf(out), mode);
            RunOperation(*lib, false, out, out);
            EXPECT_EQ(ModeOf(out), mode);
            EXPECT_EQ(ReadBytes(out), plain);
            // Both temporary names were seen during the runs, and each was owner-only, 0600.
            ASSERT_EQ(seen.size(), 2U);
            EXPECT_EQ(seen["___.~--"], 0600U);
            EXPECT_EQ(seen["___.~~-"], 0600U);
        }
    }
}

// --- wiping -------------------------------------------------------------------------------

TEST(CryptLibFiles, TerminateFileOverwritesWholeRecordsPastTheEndThenErases) {
    // Records of 256 bytes: even an empty file gets one record, and 256 bytes take two, so the
    // wipe covers past the last byte. 1000 bytes take four.
    const struct {
        std::size_t Size;
        std::size_t Records;
    } cases[] = {{0, 1}, {255, 1}, {256, 2}, {1000, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.Size));
        TTempDir dir;
        WriteBytes(dir / "w", TestData(c.Size, 17));
        // A descriptor opened beforehand still reaches the file after the
        // erase, and shows what the wipe left in it.
        const int fd = ::open((dir / "w").c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        auto lib = MakeLib(false, true);
        // TerminateFile is called directly, without a whole operation.
        Access::TerminateFile(*lib, dir / "w");
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        // A link count of zero shows the name was erased. The size and contents show the overwrite
        // happened first.
        EXPECT_EQ(st.st_nlink, 0U);
        EXPECT_EQ(static_cast<std::size_t>(st.st_size), c.Records * 256);
        EXPECT_EQ(ReadDescriptor(fd), WipePattern(c.Size));
        ::close(fd);
        EXPECT_FALSE(fs::exists(dir.Path() / "w"));
    }
}

// A missing file is an error whether it would be wiped or only deleted.
TEST(CryptLibFiles, DisposeFileOfAMissingFileIsAnError) {
    TTempDir dir;
    for (bool terminate : {false, true}) {
        auto lib = MakeLib(false, terminate);
        EXPECT_EQ(MessageOf([&] { Access::DisposeFile(*lib, dir / "missing"); }), "File not found");
    }
}

// A descriptor opened before an in-place run still reaches the old file afterwards. With
// TerminateFiles it holds the wipe pattern, and without it the old bytes remain.
TEST(CryptLibFiles, InPlaceTheOldContentIsOverwrittenThroughTheKeptHandleOnlyWithTerminateFiles) {
    for (bool encrypt : {true, false}) {
        for (bool terminate : {false, true}) {
            SCOPED_TRACE(std::string(encrypt ? "encrypt" : "decrypt") + (terminate ? ", wipe" : ", delete"));
            TTempDir dir;
            const Bytes plain = TestData(100000, 18);
            WriteBytes(dir / "f", plain);
            auto lib = MakeLib(true, terminate);
            if (!encrypt) {
                RunOperation(*lib, true, dir / "f", dir / "f");
            }
            const Bytes old = ReadBytes(dir / "f");
            const int fd = ::open((dir / "f").c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            RunOperation(*lib, encrypt, dir / "f", dir / "f");
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            // The old file has no name left, so it is reachable only through fd.
            EXPECT_EQ(st.st_nlink, 0U);
            EXPECT_EQ(ReadDescriptor(fd), terminate ? WipePattern(old.size()) : old);
            ::close(fd);
            if (!encrypt) {
                EXPECT_EQ(ReadBytes(dir / "f"), plain);
            }
        }
    }
}

TEST(CryptLibFiles, IntermediatePlainDataIsOverwrittenBeforeItIsErased) {
    // Encrypt: the compressed copy of the source; Decrypt: the deciphered
    // compressed stream. Each is caught open while the operation runs.
    for (bool encrypt : {true, false}) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        TTempDir dir;
        const Bytes plain = TestData(100000, 19);
        WriteBytes(dir / "f", plain);
        auto lib = MakeLib(true, true);
        if (!encrypt) {
            RunOperation(*lib, true, dir / "f", dir / "f");
        }
        // Encrypting, the pack name holds the compressed copy. Decrypting, the target name holds
        // the deciphered compressed stream.
        const std::string watched = dir / (encrypt ? "___.~~-" : "___.~--");
        const TCryptPhase when = encrypt ? TCryptPhase::Encrypting : TCryptPhase::Expanding;
        int fd = -1;
        lib->SetOnProgress([&](TCryptLib*, TCryptPhase phase, std::uint64_t, std::uint64_t) {
            // Opened once, on the first progress call of the phase in which the watched file
            // exists.
            if (phase == when && fd < 0) {
                fd = ::open(watched.c_str(), O_RDONLY);
            }
        });
        RunOperation(*lib, encrypt, dir / "f", dir / "f");
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(st.st_nlink, 0U);
        // The wipe covers the compressed stream's size, rounded to whole records.
        EXPECT_EQ(ReadDescriptor(fd), WipePattern(Compressed(plain).size()));
        ::close(fd);
    }
}

// --- progress and cancel ------------------------------------------------------------------

TEST(CryptLibFiles, ProgressComesOncePerBlockAndEndsAtTheTotal) {
    TTempDir dir;
    const std::size_t size = 100000; // three full blocks and one short
    WriteBytes(dir / "f", TestData(size, 20));
    auto lib = MakeLib(false, true);
    std::map<TCryptPhase, std::vector<std::pair<std::uint64_t, std::uint64_t>>> calls;
    // Every progress call must come from lib itself. The calls are grouped by phase, as (done,
    // total) pairs.
    lib->SetOnProgress([&](TCryptLib* sender, TCryptPhase phase, std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(sender, lib.get());
        calls[phase].push_back({done, total});
    });
    RunOperation(*lib, true, dir / "f", dir / "f");
    // One call per 32768-byte block: 32768, 65536, 98304, then 100000 for the short last block of
    // 1696 bytes.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks = {
        {32768, size}, {65536, size}, {98304, size}, {size, size}};
    EXPECT_EQ(calls[TCryptPhase::Encrypting], blocks);
    ASSERT_FALSE(calls[TCryptPhase::Wiping].empty());
    // The wipe ends with done and total both at WipedSize(100000).
    EXPECT_EQ(calls[TCryptPhase::Wiping].back().first, WipedSize(size));
    EXPECT_EQ(calls[TCryptPhase::Wiping].back().second, WipedSize(size));
    calls.clear();
    RunOperation(*lib, false, dir / "f", dir / "f");
    // Decrypting reports the same block sequence.
    EXPECT_EQ(calls[TCryptPhase::Decrypting], blocks);
}

// One cancel point: the direction and the phase in which the cancel is requested.
struct TCancelCase {
    const char* Name;
    bool Encrypt;
    TCryptPhase Phase;
};

// The two phases of each direction in which a cancel request can arrive.
const TCancelCase CancelCases[] = {
    {"while compressing", true, TCryptPhase::Compressing},
    {"while encrypting", true, TCryptPhase::Encrypting},
    {"while decrypting", false, TCryptPhase::Decrypting},
    {"while expanding", false, TCryptPhase::Expanding},
};

TEST(CryptLibFiles, CancelFromTheProgressEventLeavesEverythingAsItWas) {
    // 900000 bytes give several progress calls in every phase, so a cancel always arrives
    // mid-operation.
    const Bytes plain = TestData(900000, 21);
    for (const TCancelCase& c : CancelCases) {
        for (bool inPlace : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (inPlace ? ", in place" : ", separate"));
            TTempDir dir;
            WriteBytes(dir / "f", plain);
            WriteBytes(dir / "out", TestData(20, 1));
            auto lib = MakeLib(true, true);
            if (!c.Encrypt) {
                RunOperation(*lib, true, dir / "f", dir / "f");
            }
            const Bytes source = ReadBytes(dir / "f");
            const auto before = Listing(dir.Path());
            const long descriptors = OpenDescriptorCount();
            bool cancelled = false;
            lib->SetOnProgress([&](TCryptLib* sender, TCryptPhase phase, std::uint64_t, std::uint64_t) {
                if (phase == c.Phase && !cancelled) {
                    // The cancel is requested once, from inside the event.
                    sender->RequestCancel();
                    cancelled = true;
                }
            });
            try {
                RunOperation(*lib, c.Encrypt, dir / "f", inPlace ? dir / "f" : dir / "out");
                ADD_FAILURE() << "no exception";
            } catch (const ECancelled& e) {
                EXPECT_EQ(e.Message(), "Operation cancelled");
            }
            EXPECT_TRUE(cancelled);
            // The source, the existing Outfile, the listing and the descriptor count are all as
            // before the run.
            EXPECT_EQ(ReadBytes(dir / "f"), source);
            EXPECT_EQ(ReadBytes(dir / "out"), TestData(20, 1));
            EXPECT_EQ(Listing(dir.Path()), before);
            EXPECT_EQ(OpenDescriptorCount(), descriptors);
            // The key words ORed together are zero, so all three are cleared, and the buffers and
            // table are freed.
            EXPECT_EQ(Access::KeyA(*lib) | Access::KeyB(*lib) | Access::KeyC(*lib), 0U);
            EXPECT_EQ(Access::Buffer(*lib), nullptr);
            EXPECT_EQ(Access::CheckBlock(*lib), nullptr);
            EXPECT_EQ(Access::SwapTable(*lib), nullptr);

            // The request stays until it is cleared.
            EXPECT_EQ(MessageOf([&] { RunOperation(*lib, c.Encrypt, dir / "f", dir / "f"); }), "Operation cancelled");
            lib->ClearCancel();
            lib->SetOnProgress({});
            RunOperation(*lib, c.Encrypt, dir / "f", dir / "f");
            if (!c.Encrypt) {
                EXPECT_EQ(ReadBytes(dir / "f"), plain);
            }
        }
    }
}

// Encrypt, then decrypt in place. After each, the key words, generator seed and buffers must be
// cleared and both files closed.
TEST(CryptLibFiles, KeyWordsAndBuffersAreGoneAfterAnOperation) {
    TTempDir dir;
    WriteBytes(dir / "f", TestData(40000, 22));
    auto lib = MakeLib(true, false);
    for (bool encrypt : {true, false}) {
        RunOperation(*lib, encrypt, dir / "f", dir / "f");
        EXPECT_EQ(Access::KeyA(*lib), 0U);
        EXPECT_EQ(Access::KeyB(*lib), 0U);
        EXPECT_EQ(Access::KeyC(*lib), 0U);
        // The last seed leads back to the first password bytes.
        EXPECT_EQ(GenSeed, 0U);
        EXPECT_EQ(Access::Buffer(*lib), nullptr);
        EXPECT_EQ(Access::CheckBlock(*lib), nullptr);
        EXPECT_EQ(Access::SwapTable(*lib), nullptr);
        EXPECT_FALSE(Access::Source(*lib).IsOpen());
        EXPECT_FALSE(Access::Target(*lib).IsOpen());
    }
}

// --- one operation at a time ------------------------------------------------------------

TEST(CryptLibFiles, AnOperationStartedFromAnEventHandlerIsRefused) {
    // A second component tries to start an operation from lib's progress handler. It must be
    // refused with the running-operation message and leave "g" unchanged.
    TTempDir dir;
    const Bytes plain = TestData(70000, 23);
    WriteBytes(dir / "f", plain);
    WriteBytes(dir / "g", plain);
    auto lib = MakeLib(false, false);
    auto other = MakeLib(false, false);
    std::string nested;
    lib->SetOnProgress([&](TCryptLib*, TCryptPhase, std::uint64_t, std::uint64_t) {
        // Only the first progress call attempts the nested run, since the message then makes
        // nested non-empty.
        if (nested.empty()) {
            nested = MessageOf([&] { RunOperation(*other, true, dir / "g", dir / "g"); });
        }
    });
    // The outer operation itself completes, and the later decrypt restores "f".
    RunOperation(*lib, true, dir / "f", dir / "f");
    EXPECT_EQ(nested, "TCryptLib: an operation is already running");
    EXPECT_EQ(ReadBytes(dir / "g"), plain);
    lib->SetOnProgress({});
    RunOperation(*lib, false, dir / "f", dir / "f");
    EXPECT_EQ(ReadBytes(dir / "f"), plain);
}

TEST(CryptLibFiles, OperationsOnTwoThreadsRunOneAfterTheOther) {
    // The generator is process-wide: without the lock the two streams would
    // interleave their draws and the round trips would come out wrong.
    TTempDir dir;
    // 300000 bytes each, so the two threads' operations overlap in time.
    const Bytes a = TestData(300000, 24);
    const Bytes b = TestData(300000, 25);
    WriteBytes(dir / "a", a);
    WriteBytes(dir / "b", b);
    std::string failures;
    std::mutex failuresMutex;
    // Three in-place round trips per thread. Any failure is appended under the mutex, so both
    // threads can report without racing.
    auto work = [&](const std::string& name) {
        try {
            auto lib = MakeLib(false, false);
            for (int i = 0; i < 3; ++i) {
                RunOperation(*lib, true, name, name);
                RunOperation(*lib, false, name, name);
            }
        } catch (const std::exception& e) {
            const std::lock_guard<std::mutex> lock(failuresMutex);
            failures += name + ": " + e.what() + "\n";
        }
    };
    std::thread first(work, dir / "a");
    std::thread second(work, dir / "b");
    first.join();
    second.join();
    // No thread failed, and both files are back to their original bytes.
    EXPECT_EQ(failures, "");
    EXPECT_EQ(ReadBytes(dir / "a"), a);
    EXPECT_EQ(ReadBytes(dir / "b"), b);
}

} // namespace
