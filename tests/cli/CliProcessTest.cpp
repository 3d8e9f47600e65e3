// vorlint-cli run as a child process on temporary files, the way users and
// scripts run it: the bytes on disk, the messages and the exit status.

#include "ChildProcess.h"

#include "cipher/CryptLib.h"
#include "cipher/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef VORLINT_CLI_PATH
#error "VORLINT_CLI_PATH must name the program under test"
#endif

namespace {

namespace fs = std::filesystem;

// Every test runs this executable; its path comes from the VORLINT_CLI_PATH definition that the
// #error above requires.
const std::string Program = VORLINT_CLI_PATH;

// The names of the component's temporary files in a folder.
const char* const TemporaryNames[] = {"___.~--", "___.~~-"};

// ---------------------------------------------------------------------------
// Contents.

std::string RandomBytes(std::size_t size, std::uint64_t seed)
{
    // A xorshift generator fills the string one byte per step from the state's top 8 bits, so the
    // same size and seed always give the same bytes. The +1 makes seed 0 start from 1, since a
    // zero state would stay zero.
    std::string s(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x >> 56);
    }
    return s;
}

std::string TextBytes(std::size_t size)
{
    // A linear congruential sequence with a fixed start picks the words, so every call gives the
    // same text and a shorter result is a prefix of a longer one. resize cuts the last word at
    // `size`. The few repeated words are what the compression checks count on.
    static const char* const words[] = {"the ", "file ", "is ", "encrypted ", "in ", "place ", "with ",
                                        "a ", "password\n", "and ", "nothing ", "is ", "lost. "};
    std::string s;
    std::uint32_t x = 7;
    while (s.size() < size) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % std::size(words)];
    }
    s.resize(size);
    return s;
}

// The byte at `offset` of a large file, so that it can be checked without a
// copy of it.
void FillPattern(std::uint64_t offset, char* data, std::size_t size)
{
    // Each byte depends only on its absolute offset, so the file can be written and checked in
    // chunks of any size, and any chunk can be rebuilt on its own.
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint64_t p = offset + i;
        data[i] = static_cast<char>((p * 2654435761u) >> 13 ^ (p >> 20));
    }
}

// ---------------------------------------------------------------------------
// A folder of its own for every test, removed afterwards.

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's with a unique name and creates the folder; the string's own
        // buffer is passed so that it receives the name.
        std::string pattern = (fs::temp_directory_path() / "vorlint-cli-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    // Removes everything left in the folder, whatever the test or the program wrote there.
    void TearDown() override { fs::remove_all(FDir); }

    std::string Path(const std::string& name) const { return (FDir / name).string(); }

    std::string Write(const std::string& name, const std::string& content) const
    {
        const std::string path = Path(name);
        // The file is truncated, so a name reused in a loop holds exactly `content`; a failed
        // write is reported, but the test goes on.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        EXPECT_TRUE(out) << "cannot write " << path;
        return path;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in) << "cannot read " << path;
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // A password file holding `line` as given (line end included or not).
    std::string PasswordFile(const std::string& line, const std::string& name = "pw") const
    {
        return Write(name, line);
    }

    // The component's temporary files left in the folder.
    std::vector<std::string> Leftovers() const
    {
        // Checks only the names in TemporaryNames, in that order, so the result can be compared
        // directly with an expected vector.
        std::vector<std::string> found;
        for (const char* name : TemporaryNames)
            if (fs::exists(FDir / name))
                found.push_back(name);
        return found;
    }

    static TChildResult Run(const std::vector<std::string>& args, const std::string& input = {})
    {
        // These are the RunChild defaults: standard input gets the given text and is then closed,
        // and a run still going after five minutes is killed.
        return RunChild(Program, args, input);
    }

    fs::path FDir;
};

// Compares a file with what it should hold, naming the first differing offset.
::testing::AssertionResult HoldsExactly(const std::string& path, const std::string& expected)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return ::testing::AssertionFailure() << path << " cannot be read";
    std::ostringstream s;
    s << in.rdbuf();
    const std::string actual = s.str();
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // With both ends given, std::mismatch stops at the shorter string, so when one content is a
    // prefix of the other the reported offset is the shorter length.
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << path << " differs: " << actual.size() << " bytes instead of " << expected.size()
           << ", first difference at offset " << (diff.first - actual.begin());
}

::testing::AssertionResult Succeeded(const TChildResult& r)
{
    // Any other outcome, a nonzero status or a signal, fails with the description and the child's
    // standard error.
    if (r.ExitStatus == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << r.Describe() << ", stderr: " << r.Err;
}

// ---------------------------------------------------------------------------
// Round trips.

struct TContent {
    const char* Name;
    std::string Bytes;
    bool Compressible;
};

std::vector<TContent> Contents()
{
    // Cases run from nothing to a few hundred KB; only the text is marked compressible, which the
    // size check in the round trip relies on.
    return {
        {"empty", "", false},
        {"one byte", "x", false},
        {"text, 200 KB", TextBytes(200'000), true},
        {"random, 100 KB over several blocks", RandomBytes(100'003, 1), false},
    };
}

struct TRoundTrip {
    const char* Name;
    std::vector<std::string> Options; // for both commands
    bool ToOutput;                    // -o instead of in place
    bool Compressed;
};

// Each trip runs encrypt and then decrypt with the same options; Compressed says whether
// compression is on, which decides the size checks.
const TRoundTrip RoundTrips[] = {
    {"in place, window settings", {}, false, true},
    {"in place, no compression", {"--no-compression"}, false, false},
    {"in place, no wipe", {"--no-wipe"}, false, true},
    {"in place, other keys", {"--add-key", "-5", "--mult-key", "2147483646"}, false, true},
    {"to another file", {}, true, true},
    {"to another file, no compression, quiet", {"--no-compression", "-q"}, true, false},
};

TEST_F(CliTest, RoundTripsGiveBackEveryByte)
{
    const std::string pw = PasswordFile("Secret-42\n");
    for (const TRoundTrip& trip : RoundTrips) {
        for (const TContent& content : Contents()) {
            SCOPED_TRACE(std::string(trip.Name) + " / " + content.Name);
            // The file is rewritten for every case and removed with the others at the end of it,
            // so the -o outputs never exist beforehand.
            const std::string plain = Write("data.bin", content.Bytes);
            const std::string encrypted = trip.ToOutput ? Path("data.enc") : plain;
            const std::string decrypted = trip.ToOutput ? Path("data.out") : plain;

            std::vector<std::string> args = {"encrypt", "--password-file", pw};
            args.insert(args.end(), trip.Options.begin(), trip.Options.end());
            if (trip.ToOutput)
                args.insert(args.end(), {"-o", encrypted});
            args.push_back(plain);
            TChildResult r = Run(args);
            ASSERT_TRUE(Succeeded(r));
            EXPECT_EQ(r.Err, "") << "nothing on a standard error that is no terminal";
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(Leftovers(), std::vector<std::string>{});
            const std::string sealed = Read(encrypted);
            // For the empty case, this requires the sealed file to be non-empty.
            EXPECT_NE(sealed, content.Bytes);
            if (!trip.Compressed) {
                // Without compression the output is exactly 8 bytes longer: 0 becomes 8, 1 becomes
                // 9, 100003 becomes 100011.
                EXPECT_EQ(sealed.size(), content.Bytes.size() + 8) << "header and the file itself";
            }
            if (content.Compressible && trip.Compressed) {
                // Here 200000 bytes of text must shrink below 100000.
                EXPECT_LT(sealed.size(), content.Bytes.size() / 2) << "compressed first";
            }
            if (trip.ToOutput) {
                EXPECT_TRUE(HoldsExactly(plain, content.Bytes)) << "-o leaves FILE as it is";
            }

            args = {"decrypt", "--password-file", pw};
            // Decrypt gets the same options as encrypt, keys included.
            args.insert(args.end(), trip.Options.begin(), trip.Options.end());
            if (trip.ToOutput)
                args.insert(args.end(), {"-o", decrypted});
            args.push_back(encrypted);
            r = Run(args);
            ASSERT_TRUE(Succeeded(r));
            EXPECT_EQ(r.Err, "");
            // In place, `decrypted` is the same path as `plain`; with -o it is data.out, and
            // data.enc must still hold the sealed bytes.
            EXPECT_TRUE(HoldsExactly(decrypted, content.Bytes));
            if (trip.ToOutput) {
                EXPECT_TRUE(HoldsExactly(encrypted, sealed)) << "-o leaves FILE as it is";
            }
            EXPECT_EQ(Leftovers(), std::vector<std::string>{});
            for (const char* name : {"data.bin", "data.enc", "data.out"})
                fs::remove(FDir / name);
        }
    }
}

TEST_F(CliTest, SeveralFilesAreAllDone)
{
    const std::string pw = PasswordFile("many\n");
    // Three sizes and kinds go in one run, the last a single byte; each must change and then come
    // back.
    const std::string a = TextBytes(5000), b = RandomBytes(7000, 2), c = "c";
    const std::string pa = Write("a", a), pb = Write("b", b), pc = Write("c", c);
    ASSERT_TRUE(Succeeded(Run({"encrypt", "--password-file", pw, pa, pb, pc})));
    EXPECT_NE(Read(pa), a);
    EXPECT_NE(Read(pb), b);
    EXPECT_NE(Read(pc), c);
    ASSERT_TRUE(Succeeded(Run({"decrypt", "--password-file", pw, pa, pb, pc})));
    EXPECT_TRUE(HoldsExactly(pa, a));
    EXPECT_TRUE(HoldsExactly(pb, b));
    EXPECT_TRUE(HoldsExactly(pc, c));
}

// ---------------------------------------------------------------------------
// The window's files: a component set up as the window sets up its own.

// "пароль42" in Windows-1251, as the window hands it to the component, and in
// UTF-8, as a terminal or a password file gives it.
const std::string WindowPassword = "\xEF\xE0\xF0\xEE\xEB\xFC" "42";
const std::string TypedPassword = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C" "42";

void WindowOperation(const std::string& path, bool encrypt, bool* badPassword)
{
    // Set up as the window's component is: compression on, TerminateFiles on, the window's keys,
    // Infile and Outfile on the same path, and the Windows-1251 password. A wrong password only
    // sets *badPassword through OnBadPassword.
    TCryptLib lib(nullptr);
    lib.SetCompression(true);
    lib.SetTerminateFiles(true);
    lib.SetAddKey(WindowAddKey);
    lib.SetMultKey(WindowMultKey);
    lib.SetOnBadPassword([badPassword](TComponent*) { *badPassword = true; });
    lib.SetInfile(path);
    lib.SetOutfile(path);
    lib.SetPassword(WindowPassword);
    if (encrypt)
        lib.Encrypt();
    else
        lib.Decrypt();
}

TEST_F(CliTest, FilesOfTheWindowDecryptHere)
{
    const std::string original = TextBytes(150'000);
    const std::string path = Write("from-window.txt", original);
    bool bad = false;
    WindowOperation(path, true, &bad);
    ASSERT_NE(Read(path), original);
    // Decrypting with the UTF-8 form of the password succeeds only if the program turns it into
    // the same bytes the window used.
    const TChildResult r = Run({"decrypt", "--password-file", PasswordFile(TypedPassword + "\n"), path});
    ASSERT_TRUE(Succeeded(r));
    EXPECT_TRUE(HoldsExactly(path, original));
}

TEST_F(CliTest, FilesMadeHereDecryptInTheWindow)
{
    const std::string original = RandomBytes(90'000, 3) + TextBytes(90'000);
    const std::string path = Write("to-window.bin", original);
    // The CRLF also checks that the line end is dropped before the password is used.
    ASSERT_TRUE(Succeeded(Run({"encrypt", "--password-file", PasswordFile(TypedPassword + "\r\n"), path})));
    ASSERT_NE(Read(path), original);
    bool bad = false;
    WindowOperation(path, false, &bad);
    EXPECT_FALSE(bad) << "the window took the password as wrong";
    EXPECT_TRUE(HoldsExactly(path, original));
}

// ---------------------------------------------------------------------------
// Wrong passwords: status 3, the file as it was.

TEST_F(CliTest, WrongPasswordLeavesEverythingAsItWas)
{
    // A non-empty ExistingOutput means out.bin is created with it first and must keep it; Encrypt
    // false leaves file.bin as plain text.
    struct TCase {
        const char* Name;
        std::vector<std::string> EncryptOptions; // empty Name of Encrypt: a plain file
        bool Encrypt;
        std::vector<std::string> DecryptOptions;
        std::string WrongPassword;
        std::string ExistingOutput; // -o onto a file that holds this, when not empty
        bool ToOutput;
    };
    // Each case fails to decrypt for a different reason, yet all must end the same way. In the
    // keys case the password is right, but encrypt and decrypt use different keys.
    const TCase cases[] = {
        {"wrong password, in place", {}, true, {}, "Secret-43\n", "", false},
        {"password differs in case", {}, true, {}, "secret-42\n", "", false},
        {"no compression", {"--no-compression"}, true, {"--no-compression"}, "x\n", "", false},
        {"keys of another build", {"--add-key", "12345", "--mult-key", "678"}, true, {}, "Secret-42\n", "", false},
        {"not an encrypted file", {}, false, {}, "Secret-42\n", "", false},
        {"wrong password, to a new file", {}, true, {}, "wrong\n", "", true},
        {"wrong password, onto an existing file", {}, true, {}, "wrong\n", "keep me\n", true},
    };
    const std::string right = PasswordFile("Secret-42\n", "right");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh plain file, encrypted with the right password unless the case
        // wants it plain.
        const std::string path = Write("file.bin", TextBytes(40'000));
        if (c.Encrypt) {
            std::vector<std::string> args = {"encrypt", "--password-file", right};
            args.insert(args.end(), c.EncryptOptions.begin(), c.EncryptOptions.end());
            args.push_back(path);
            ASSERT_TRUE(Succeeded(Run(args)));
        }
        const std::string before = Read(path);
        const std::string output = Path("out.bin");
        if (!c.ExistingOutput.empty())
            Write("out.bin", c.ExistingOutput);

        std::vector<std::string> args = {"decrypt", "--password-file", PasswordFile(c.WrongPassword, "wrong")};
        args.insert(args.end(), c.DecryptOptions.begin(), c.DecryptOptions.end());
        if (c.ToOutput)
            args.insert(args.end(), {"-o", output});
        args.push_back(path);
        const TChildResult r = Run(args);
        // Each case expects status 3 and one fixed message with the path as given.
        EXPECT_EQ(r.ExitStatus, 3) << r.Describe() << ", stderr: " << r.Err;
        EXPECT_EQ(r.Err, "vorlint-cli: " + path + ": wrong password or not a file made by this program\n");
        // The source stays unchanged byte for byte, whatever the output mode.
        EXPECT_TRUE(HoldsExactly(path, before));
        if (c.ExistingOutput.empty()) {
            EXPECT_FALSE(fs::exists(output)) << "no output for a wrong password";
        }
        else
            EXPECT_TRUE(HoldsExactly(output, c.ExistingOutput));
        // Removing both files makes the next case start with no output file, unless it writes one
        // itself.
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        fs::remove(path);
        fs::remove(output);
    }
}

// ---------------------------------------------------------------------------
// Several files with different fates: every file is tried, every failure is
// reported, and the status is the worst.

TEST_F(CliTest, EveryFileIsTriedAndTheWorstOutcomeIsTheStatus)
{
    // Good files are encrypted with the password. Plain ones are written but not encrypted, so
    // they fail like a wrong password. Missing ones are never written.
    enum TKind { Good, Plain, Missing };
    struct TCase {
        const char* Name;
        std::vector<TKind> Files;
        int Status;
    };
    // Status 1 for a missing file wins over 3 for a wrong password, so the worst outcome is not
    // the larger number. A case that starts with a missing file must still decrypt the files after
    // it.
    const TCase cases[] = {
        {"all good", {Good, Good}, 0},
        {"a missing file among good ones", {Good, Missing, Good}, 1},
        {"a wrong password among good ones", {Good, Plain, Good}, 3},
        {"a missing file beats a wrong password", {Plain, Missing, Good}, 1},
        {"a missing file first", {Missing, Good, Plain}, 1},
    };
    const std::string pw = PasswordFile("fates\n");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> paths, originals;
        std::vector<std::string> args = {"decrypt", "--password-file", pw};
        for (std::size_t i = 0; i < c.Files.size(); ++i) {
            std::string name = "f";
            name += std::to_string(i);
            // Contents differ per file: a text of 3000+i bytes followed by the file's own name,
            // for example 3001 bytes and then "f1" for the second file.
            const std::string content = TextBytes(3000 + i) + name;
            paths.push_back(Path(name));
            originals.push_back(content);
            if (c.Files[i] != Missing)
                Write(name, content);
            if (c.Files[i] == Good) {
                ASSERT_TRUE(Succeeded(Run({"encrypt", "--password-file", pw, paths.back()})));
            }
            args.push_back(paths.back());
        }
        // Files that exist are read before the run for comparison afterwards; a missing file gets
        // an empty entry that is never compared.
        const std::vector<std::string> before = [&] {
            std::vector<std::string> v;
            for (std::size_t i = 0; i < c.Files.size(); ++i)
                v.push_back(c.Files[i] == Missing ? "" : Read(paths[i]));
            return v;
        }();
        const TChildResult r = Run(args);
        EXPECT_EQ(r.ExitStatus, c.Status) << r.Describe() << ", stderr: " << r.Err;
        // The messages are expected in argument order, one line per failed file, with nothing for
        // the files that succeed.
        std::string expectedErr;
        for (std::size_t i = 0; i < c.Files.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            if (c.Files[i] == Good) {
                EXPECT_TRUE(HoldsExactly(paths[i], originals[i])) << "decrypted";
            }
            if (c.Files[i] == Plain) {
                EXPECT_TRUE(HoldsExactly(paths[i], before[i])) << "left as it was";
                expectedErr += "vorlint-cli: " + paths[i] + ": wrong password or not a file made by this program\n";
            }
            if (c.Files[i] == Missing) {
                EXPECT_FALSE(fs::exists(paths[i]));
                expectedErr += "vorlint-cli: " + paths[i] + ": File not found\n";
            }
        }
        EXPECT_EQ(r.Err, expectedErr);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        for (const std::string& p : paths)
            fs::remove(p);
    }
}

// ---------------------------------------------------------------------------
// Passwords.

TEST_F(CliTest, RefusedPasswordsTouchNothing)
{
    struct TCase {
        const char* Name;
        std::string Line;
        std::string Message;
    };
    // Limits count characters, not bytes: 13 Cyrillic letters (26 bytes of UTF-8) are refused just
    // like 13 digits, while 12 of either are accepted in the next test. Only the first line
    // counts, so an empty first line is an empty password.
    const TCase cases[] = {
        {"13 characters", "1234567890123\n", "vorlint-cli: TCryptLib.Password is too long\n"},
        {"13 Cyrillic characters",
         "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7\xD0\xB8\xD0\xB9\xD0\xBA\xD0\xBB\xD0\xBC\n",
         "vorlint-cli: TCryptLib.Password is too long\n"},
        {"empty file", "", "vorlint-cli: the password is empty\n"},
        {"empty first line", "\nsecond\n", "vorlint-cli: the password is empty\n"},
        {"a character without a Windows-1251 form", "\xE6\x97\xA5\xE6\x9C\xAC\n",
         "vorlint-cli: the password has a character without a Windows-1251 form (use Latin or Cyrillic "
         "letters, digits and signs), or is not UTF-8 text\n"},
        {"not UTF-8", "\xFF\xFEpw\n",
         "vorlint-cli: the password has a character without a Windows-1251 form (use Latin or Cyrillic "
         "letters, digits and signs), or is not UTF-8 text\n"},
    };
    const std::string original = TextBytes(10'000);
    const std::string path = Write("file.txt", original);
    // Each refusal must give status 2 for both commands and happen before the file, or any
    // temporary file, is touched.
    for (const TCase& c : cases) {
        for (const char* command : {"encrypt", "decrypt"}) {
            SCOPED_TRACE(std::string(c.Name) + " / " + command);
            const TChildResult r = Run({command, "--password-file", PasswordFile(c.Line), path});
            EXPECT_EQ(r.ExitStatus, 2) << r.Describe();
            EXPECT_EQ(r.Err, c.Message);
            EXPECT_TRUE(HoldsExactly(path, original));
            EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        }
    }
}

TEST_F(CliTest, AcceptedPasswordsRoundTrip)
{
    struct TCase {
        const char* Name;
        std::string EncryptLine; // how the password is given to encrypt
        std::string DecryptLine; // and to decrypt
    };
    // Encrypt and decrypt get the same password with different line ends, or with text after the
    // first line, to show that only the first line counts; spaces inside and around it are kept.
    const TCase cases[] = {
        {"12 characters", "123456789012\n", "123456789012"},
        {"12 Cyrillic characters (24 bytes of UTF-8)",
         "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7\xD0\xB8\xD0\xB9\xD0\xBA\xD0\xBB\n",
         "\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3\xD0\xB4\xD0\xB5\xD0\xB6\xD0\xB7\xD0\xB8\xD0\xB9\xD0\xBA\xD0\xBB\r\n"},
        {"CRLF, LF and no line end are one password", "secret\r\nsecond line\n", "secret"},
        {"spaces count", " a b \n", " a b \n"},
        {"one character", "z", "z\n"},
    };
    const std::string original = RandomBytes(20'000, 4);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Write("file.bin", original);
        ASSERT_TRUE(Succeeded(Run({"encrypt", "--password-file", PasswordFile(c.EncryptLine, "e"), path})));
        ASSERT_NE(Read(path), original);
        ASSERT_TRUE(Succeeded(Run({"decrypt", "--password-file", PasswordFile(c.DecryptLine, "d"), path})));
        EXPECT_TRUE(HoldsExactly(path, original));
    }
}

TEST_F(CliTest, SpacesAreNotTrimmed)
{
    const std::string original = TextBytes(5000);
    const std::string path = Write("file.txt", original);
    // The password with its spaces encrypts, so the trimmed one is a wrong password and gives
    // status 3.
    ASSERT_TRUE(Succeeded(Run({"encrypt", "--password-file", PasswordFile(" pad \n"), path})));
    const TChildResult r = Run({"decrypt", "--password-file", PasswordFile("pad\n"), path});
    EXPECT_EQ(r.ExitStatus, 3) << r.Describe();
}

TEST_F(CliTest, PasswordFromStandardInput)
{
    const std::string original = TextBytes(30'000);
    const std::string path = Write("file.txt", original);
    // "-" reads the first line of standard input; the second line is not part of the password.
    ASSERT_TRUE(Succeeded(Run({"encrypt", "--password-file", "-", path}, "piped\nnot this\n")));
    ASSERT_NE(Read(path), original);
    // Decrypting with the second line fails with 3, then the first line without a line end
    // succeeds.
    TChildResult r = Run({"decrypt", "--password-file", "-", path}, "not this\n");
    EXPECT_EQ(r.ExitStatus, 3) << r.Describe();
    ASSERT_TRUE(Succeeded(Run({"decrypt", "--password-file", "-", path}, "piped")));
    EXPECT_TRUE(HoldsExactly(path, original));
}

TEST_F(CliTest, CtrlCWhileWaitingForAPasswordOnStandardInputEndsTheProgram)
{
    const std::string original = TextBytes(5000);
    const std::string path = Write("file.txt", original);
    // Standard input stays open and empty: the program waits for the line.
    TChild child(Program, {"encrypt", "--password-file", "-", path}, "", true);
    // The 200 ms gives the program time to reach its read of standard input before SIGINT is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(child.Pid(), SIGINT), 0);
    // Wait closes the still-open standard input only after the output pipes close; its 20 s limit
    // keeps a program that ignores SIGINT from hanging the test.
    const TChildResult r = child.Wait(std::chrono::seconds(20));
    // Ended by the signal (nothing to clean up yet), or by 130 after it.
    EXPECT_TRUE(r.TermSignal == SIGINT || r.ExitStatus == 130) << r.Describe() << ", stderr: " << r.Err;
    EXPECT_TRUE(HoldsExactly(path, original));
    // Nothing had been started, so no temporary file may exist.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(CliTest, UnreadablePasswordFileTouchesNothing)
{
    const std::string original = TextBytes(5000);
    const std::string path = Write("file.txt", original);
    const std::string missing = Path("no-such-password-file");
    // A missing password file is a usage error, status 2.
    const TChildResult r = Run({"encrypt", "--password-file", missing, path});
    EXPECT_EQ(r.ExitStatus, 2) << r.Describe();
    // Standard error names the password file with the same "File not found" text that a missing
    // FILE gets.
    EXPECT_EQ(r.Err, "vorlint-cli: " + missing + ": File not found\n");
    EXPECT_TRUE(HoldsExactly(path, original));
}

TEST_F(CliTest, WithoutTerminalOrPasswordFileNothingIsTouched)
{
    const std::string original = TextBytes(5000);
    const std::string path = Write("file.txt", original);
    for (const char* command : {"encrypt", "decrypt"}) {
        SCOPED_TRACE(command);
        // Standard input holds a password: it must not be taken silently.
        const TChildResult r = Run({command, path}, "on standard input\n");
        EXPECT_EQ(r.ExitStatus, 2) << r.Describe();
        EXPECT_EQ(r.Err, "vorlint-cli: no terminal to ask for the password; give it with --password-file "
                         "PATH (\"-\" reads standard input)\n");
        EXPECT_TRUE(HoldsExactly(path, original));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------
// Usage errors: status 2, a message that says what is wrong and where to
// look, and nothing touched.

TEST_F(CliTest, UsageErrorsExplainAndTouchNothing)
{
    const std::string original = TextBytes(5000);
    const std::string f = Write("file.txt", original);
    const std::string g = Write("other.txt", original);
    const std::string pw = PasswordFile("usage\n");
    const std::string out = Path("out.txt");
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        std::string Says;
    };
    // Says only has to appear somewhere in standard error. The numbers are read as decimal 32-bit
    // integers, so 0x10 and 2147483648 fail to parse, while 0 and 2147483647 parse and are then
    // refused by the component, also with status 2.
    const TCase cases[] = {
        {"no command", {}, "subcommand"},
        {"unknown command", {"shred", f}, "unknown command \"shred\"; the commands are encrypt and decrypt"},
        {"no file", {"encrypt", "--password-file", pw}, "FILE is required"},
        {"unknown option", {"encrypt", "--password-file", pw, "--frobnicate", f}, "--frobnicate"},
        {"password on the command line", {"encrypt", "--password", "secret", f}, "--password"},
        {"-o with two files", {"encrypt", "--password-file", pw, "-o", out, f, g},
         "--output takes one FILE, but 2 were given"},
        {"-o without a path", {"decrypt", "--password-file", pw, f, "-o"}, "--output"},
        {"two password files", {"decrypt", "--password-file", pw, "--password-file", pw, f}, "--password-file"},
        {"AddKey not a number", {"encrypt", "--password-file", pw, "--add-key", "abc", f},
         "--add-key: \"abc\" is not a whole number from -2147483648 to 2147483647"},
        {"AddKey in hexadecimal", {"encrypt", "--password-file", pw, "--add-key", "0x10", f},
         "--add-key: \"0x10\" is not a whole number"},
        {"MultKey beyond 32 bits", {"encrypt", "--password-file", pw, "--mult-key", "2147483648", f},
         "--mult-key: \"2147483648\" is not a whole number"},
        {"AddKey refused by the component", {"encrypt", "--password-file", pw, "--add-key", "0", f},
         "vorlint-cli: TCryptLib.AddKey is too big\n"},
        {"AddKey 2^31-1 refused by the component",
         {"decrypt", "--password-file", pw, "--add-key", "2147483647", f}, "vorlint-cli: TCryptLib.AddKey is too big\n"},
        {"MultKey refused by the component", {"encrypt", "--password-file", pw, "--mult-key", "0", f},
         "vorlint-cli: TCryptLib.MultKey is too big\n"},
    };
    // Each case also checks that no file changed, that the -o path was never created and that
    // nothing went to standard output.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TChildResult r = Run(c.Args);
        EXPECT_EQ(r.ExitStatus, 2) << r.Describe() << ", stderr: " << r.Err;
        EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
        // Every usage error, the component's refusals included, must carry the pointer to --help.
        EXPECT_NE(r.Err.find("Run 'vorlint-cli --help' for more information."), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_TRUE(HoldsExactly(f, original));
        EXPECT_TRUE(HoldsExactly(g, original));
        EXPECT_FALSE(fs::exists(out));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

TEST_F(CliTest, HelpExplainsEveryOptionWithExamples)
{
    // Every option must appear in each command's help; the general help is checked only for its
    // own phrases.
    const char* const options[] = {"-o", "--output", "--no-compression", "--no-wipe", "--password-file",
                                   "--add-key", "--mult-key", "-q", "--quiet", "-h", "--help"};
    struct TCase {
        std::vector<std::string> Args;
        std::vector<std::string> Says;
    };
    const TCase cases[] = {
        {{"--help"}, {"encrypt", "decrypt", "--version", "Exit status", "vorlint-cli encrypt report.pdf",
                      "vorlint-cli decrypt report.pdf"}},
        {{"-h"}, {"encrypt", "decrypt"}},
        {{"encrypt", "--help"}, {"vorlint-cli encrypt report.pdf", "FILE"}},
        {{"decrypt", "-h"}, {"vorlint-cli decrypt report.pdf", "vorlint-cli decrypt -o plain.pdf report.pdf"}},
    };
    for (const TCase& c : cases) {
        // The trace names the arguments, for example "encrypt --help".
        SCOPED_TRACE(c.Args.front() + (c.Args.size() > 1 ? " " + c.Args[1] : ""));
        const TChildResult r = Run(c.Args);
        EXPECT_TRUE(Succeeded(r));
        EXPECT_EQ(r.Err, "");
        for (const std::string& s : c.Says) {
            EXPECT_NE(r.Out.find(s), std::string::npos) << "missing \"" << s << "\" in:\n" << r.Out;
        }
        if (c.Args.size() > 1)
            for (const char* option : options) {
                EXPECT_NE(r.Out.find(option), std::string::npos) << "missing " << option << " in:\n" << r.Out;
            }
    }
}

TEST_F(CliTest, VersionNamesProgramAndVersion)
{
    const TChildResult r = Run({"--version"});
    EXPECT_TRUE(Succeeded(r));
    // The whole of standard output must be this one line.
    EXPECT_EQ(r.Out, "vorlint-cli 0.98\n");
}

// ---------------------------------------------------------------------------
// Interrupts: the file being worked on stays exactly as it was, the files
// after it are not started, and the status is 130.

constexpr std::uint64_t LargeSize = 200'000'000;

// Writes in 1 MiB chunks, the last one shorter when size is not a multiple: 200000000 bytes are
// 190 full chunks and one of 770560 bytes.
void WritePattern(const std::string& path, std::uint64_t size)
{
    std::ofstream out(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    for (std::uint64_t at = 0; at < size; at += chunk.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size - at));
        FillPattern(at, chunk.data(), n);
        out.write(chunk.data(), static_cast<std::streamsize>(n));
    }
    out.close();
    ASSERT_TRUE(out) << "cannot write " << path;
}

::testing::AssertionResult HoldsPattern(const std::string& path, std::uint64_t size)
{
    // The size is checked first, so on a file of the right size every read of n bytes is expected
    // to succeed; a mismatch is reported at its absolute offset, the chunk start plus the index.
    std::error_code ec;
    const std::uint64_t actual = fs::file_size(path, ec);
    if (ec)
        return ::testing::AssertionFailure() << path << ": " << ec.message();
    if (actual != size)
        return ::testing::AssertionFailure() << path << " has " << actual << " bytes instead of " << size;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> want(1 << 20), got(1 << 20);
    for (std::uint64_t at = 0; at < size; at += want.size()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(want.size(), size - at));
        FillPattern(at, want.data(), n);
        in.read(got.data(), static_cast<std::streamsize>(n));
        if (!in)
            return ::testing::AssertionFailure() << path << ": read failed at " << at;
        // Only the n bytes read are compared, since the last chunk is shorter.
        const auto diff = std::mismatch(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n), got.begin());
        if (diff.first != want.begin() + static_cast<std::ptrdiff_t>(n))
            return ::testing::AssertionFailure()
                   << path << " differs at offset " << at + static_cast<std::uint64_t>(diff.first - want.begin());
    }
    return ::testing::AssertionSuccess();
}

// A digest of a file's bytes, to tell that a large file is unchanged
// without keeping a copy of it: the library's string hash of each MiB,
// chained, with the size.
std::string Digest(const std::string& path)
{
    // std::hash need only agree within one run of a program, which is enough here because both
    // digests of a file are taken in this test. The size is part of the result, so a file of
    // another length never matches.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::size_t hash = 0;
    std::uint64_t size = 0;
    // The last read may return fewer bytes or none; gcount limits the hash to what was read, and
    // the stream's failed state ends the loop.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        // Each chunk's hash is mixed into the running one by a multiply and an xor, so the order
        // of the chunks matters.
        hash = hash * 1099511628211ull ^ std::hash<std::string_view>{}(std::string_view(chunk.data(), n));
        size += n;
    }
    return std::to_string(size) + " bytes, digest " + std::to_string(hash);
}

TEST_F(CliTest, InterruptLeavesTheFileAsItWas)
{
    struct TCase {
        const char* Name;
        int Signal;
        const char* Command;
        std::vector<std::string> Options;
    };
    // The decrypting case runs last: it encrypts the large file first.
    const TCase cases[] = {
        {"Ctrl-C while compressing", SIGINT, "encrypt", {}},
        {"termination while encrypting", SIGTERM, "encrypt", {"--no-compression"}},
        {"hang-up while decrypting", SIGHUP, "decrypt", {"--no-compression"}},
    };
    const std::string pw = PasswordFile("interrupt\n");
    const std::string big = Path("big.bin");
    // The 200 MB file is written once and reused by every case; its size leaves time to interrupt
    // the program in the middle of it.
    WritePattern(big, LargeSize);
    const std::string nextContent = TextBytes(1000);
    const std::string next = Write("next.txt", nextContent);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (std::string(c.Command) == "decrypt") {
            // This runs only for the decrypt case, which comes last. The encrypt cases must have
            // left big.bin holding the pattern, and this turns it into a file to decrypt.
            ASSERT_TRUE(Succeeded(Run({"encrypt", "--no-compression", "--no-wipe", "--password-file", pw, big})));
        }
        // A fresh digest is taken for each case, since the decrypt case's file no longer holds the
        // pattern.
        const std::string before = Digest(big);
        std::vector<std::string> args = {c.Command, "--password-file", pw};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), {big, next});
        TChild child(Program, args, "");
        // The component has started once one of its temporary files exists.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool started = false;
        // Polls every millisecond until a temporary file appears, the child ends or 60 s pass; a
        // child that ends first fails the ASSERT below.
        while (!started && child.Running() && std::chrono::steady_clock::now() < deadline) {
            started = !Leftovers().empty();
            if (!started)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(started) << "the program never started working";
        // The signal is sent while a temporary file exists, so the program is stopped on the large
        // file with next.txt not yet begun.
        ASSERT_EQ(::kill(child.Pid(), c.Signal), 0);
        const TChildResult r = child.Wait();
        // All three signals are expected to end with exit status 130, not death by the signal, and
        // with a message naming the interrupted file.
        EXPECT_EQ(r.ExitStatus, 130) << r.Describe() << ", stderr: " << r.Err;
        EXPECT_NE(r.Err.find("vorlint-cli: " + big + ": "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("vorlint-cli: interrupted; 1 file was not started\n"), std::string::npos) << r.Err;
        // In the decrypt case the file holds ciphertext, so only the digest can show it is
        // unchanged; the encrypt cases also compare every byte with the pattern.
        EXPECT_EQ(Digest(big), before) << "the interrupted file changed";
        if (std::string(c.Command) == "encrypt") {
            EXPECT_TRUE(HoldsPattern(big, LargeSize));
        }
        // next.txt follows the large file, so it must still hold its text; the message counts it
        // as the one file not started.
        EXPECT_TRUE(HoldsExactly(next, nextContent)) << "the next file was started";
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------
// On a terminal: the password prompt, and the progress line.

// Waits for `text`, failing the test with what the terminal showed.
#define EXPECT_SHOWN(child, text) \
    EXPECT_TRUE((child).WaitFor(text)) << "waited for \"" << (text) << "\"; the terminal showed:\n" << (child).Shown()

TEST_F(CliTest, TerminalPromptAsksWithoutEcho)
{
    const std::string original = TextBytes(3'000'000);
    const std::string path = Write("file.txt", original);
    const std::string password = "Tty-Pass-7";
    {
        // Encrypting on a terminal asks twice and shows a progress line and a closing line.
        TTerminalChild child(Program, {"encrypt", path});
        // Each prompt is awaited before typing, so the text reaches the program while it is
        // reading the password.
        EXPECT_SHOWN(child, "Password: ");
        child.Type(password + "\n");
        EXPECT_SHOWN(child, "Repeat the password: ");
        child.Type(password + "\n");
        const TChildResult r = child.Wait();
        EXPECT_TRUE(Succeeded(r)) << r.Out;
        // With echo off, the typed password never appears among what the terminal showed.
        EXPECT_EQ(r.Out.find(password), std::string::npos) << "the password was echoed:\n" << r.Out;
        // The progress line, then the closing line.
        EXPECT_NE(r.Out.find(path + ": compressing"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find("MB/s"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find(path + ": encrypted in "), std::string::npos) << r.Out;
    }
    ASSERT_NE(Read(path), original);
    {
        // The second run decrypts with -q: one prompt, no progress line and no closing line.
        TTerminalChild child(Program, {"decrypt", "-q", path});
        EXPECT_SHOWN(child, "Password: ");
        child.Type(password + "\n");
        const TChildResult r = child.Wait();
        EXPECT_TRUE(Succeeded(r)) << r.Out;
        EXPECT_EQ(r.Out.find("Repeat"), std::string::npos) << "decrypt asks once:\n" << r.Out;
        EXPECT_EQ(r.Out.find("MB/s"), std::string::npos) << "--quiet draws no progress:\n" << r.Out;
        EXPECT_EQ(r.Out.find("decrypted in"), std::string::npos) << r.Out;
    }
    EXPECT_TRUE(HoldsExactly(path, original));
}

TEST_F(CliTest, TerminalPromptRefusalsTouchNothing)
{
    const std::string original = TextBytes(5000);
    const std::string path = Write("file.txt", original);
    struct TCase {
        const char* Name;
        std::vector<std::string> Typed; // each typed after the next prompt
        int Status;
        std::string Says;
    };
    // "\x03" is the terminal's default interrupt character, which reaches the program as SIGINT
    // because the terminal controls it; the program must then end with 130 and touch nothing.
    const TCase cases[] = {
        {"the two differ", {"first\n", "second\n"}, 2, "vorlint-cli: the two passwords differ; nothing was done"},
        {"empty", {"\n"}, 2, "vorlint-cli: the password is empty"},
        {"Ctrl-C at the prompt", {"\x03"}, 130, "vorlint-cli: interrupted; nothing was done"},
        {"Ctrl-C at the second prompt", {"first\n", "\x03"}, 130, "vorlint-cli: interrupted; nothing was done"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTerminalChild child(Program, {"encrypt", path});
        // The first text is typed after "Password: ", and each later one after "Repeat the
        // password: ".
        std::size_t prompts = 0;
        for (const std::string& typed : c.Typed) {
            ++prompts;
            EXPECT_SHOWN(child, prompts == 1 ? "Password: " : "Repeat the password: ");
            child.Type(typed);
        }
        const TChildResult r = child.Wait();
        EXPECT_EQ(r.ExitStatus, c.Status) << r.Describe() << "; the terminal showed:\n" << r.Out;
        EXPECT_NE(r.Out.find(c.Says), std::string::npos) << r.Out;
        // This is checked after Wait. The master side stays open until the object is destroyed, so
        // its settings show whether the program turned echo back on, even after Ctrl-C.
        EXPECT_TRUE(child.EchoOn()) << "the terminal was left without echo";
        EXPECT_TRUE(HoldsExactly(path, original));
    }
}

} // namespace
