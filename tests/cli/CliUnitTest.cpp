// The parts of vorlint-cli that need no process: how outcomes combine into
// the exit status, how the password line is read, and the progress line.

#include "cli/ExitStatus.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using S = TExitStatus;

struct TCombineCase {
    const char* Name;
    std::vector<TExitStatus> Outcomes; // one per file, in order
    TExitStatus Expected;
};

const TCombineCase CombineCases[] = {
    {"all done", {S::Done, S::Done, S::Done}, S::Done},
    {"one wrong password", {S::Done, S::WrongPassword, S::Done}, S::WrongPassword},
    {"failure beats wrong password", {S::WrongPassword, S::Failed}, S::Failed},
    {"failure beats wrong password, other order", {S::Failed, S::WrongPassword}, S::Failed},
    {"failure then done", {S::Failed, S::Done}, S::Failed},
    {"usage beats failure", {S::Failed, S::Usage, S::WrongPassword}, S::Usage},
    {"cancel beats everything", {S::Usage, S::Failed, S::Cancelled, S::WrongPassword}, S::Cancelled},
    {"cancel first", {S::Cancelled, S::Done}, S::Cancelled},
};

// Each case is folded twice through WorseStatus, starting from Done. The cases fix the ranking:
// Done loses to WrongPassword, which loses to Failed, then Usage, then Cancelled. For example,
// {Failed, Usage, WrongPassword} gives Failed, then Usage, and Usage stays.
TEST(ExitStatus, WorstOutcomeWins)
{
    for (const TCombineCase& c : CombineCases) {
        SCOPED_TRACE(c.Name);
        // Done is the starting value, so it has to be the value that never beats anything. A run
        // with no files would therefore end as Done.
        TExitStatus forward = S::Done;
        for (TExitStatus s : c.Outcomes)
            forward = WorseStatus(forward, s);
        EXPECT_EQ(static_cast<int>(forward), static_cast<int>(c.Expected));
        // The order in which files end must not matter.
        TExitStatus backward = S::Done;
        // Folding in reverse checks that the result does not depend on which file finished first.
        for (auto it = c.Outcomes.rbegin(); it != c.Outcomes.rend(); ++it)
            backward = WorseStatus(backward, *it);
        EXPECT_EQ(static_cast<int>(backward), static_cast<int>(c.Expected));
    }
}

// These are the raw process exit codes that calling scripts compare against, so changing any
// enumerator value breaks them.
TEST(ExitStatus, ValuesScriptsSee)
{
    EXPECT_EQ(static_cast<int>(S::Done), 0);
    EXPECT_EQ(static_cast<int>(S::Failed), 1);
    EXPECT_EQ(static_cast<int>(S::Usage), 2);
    EXPECT_EQ(static_cast<int>(S::WrongPassword), 3);
    EXPECT_EQ(static_cast<int>(S::Cancelled), 130);
}

struct TLineCase {
    const char* Name;
    std::string Input;
    std::string Expected;
};

// Only one line end is removed, a trailing "\n", "\r\n" or a final lone "\r". A "\r" in the
// middle, spaces, non-ASCII bytes and NUL bytes all stay in the password unchanged.
const TLineCase LineCases[] = {
    {"line feed", "secret\n", "secret"},
    {"carriage return and line feed", "secret\r\n", "secret"},
    {"no line end", "secret", "secret"},
    {"lone carriage return at the end", "secret\r", "secret"},
    {"only the first line", "first\nsecond\n", "first"},
    {"first of CRLF lines", "first\r\nsecond\r\n", "first"},
    {"carriage return inside is kept", "se\rcret\n", "se\rcret"},
    {"spaces are part of it", " pass word \n", " pass word "},
    {"empty stream", "", ""},
    {"empty first line", "\nsecond\n", ""},
    {"only CRLF", "\r\n", ""},
    {"UTF-8 kept as bytes", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C\r\n", "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"},
    {"NUL byte kept", std::string("a\0b\n", 4), std::string("a\0b", 3)},
};

TEST(PasswordInput, FirstLineOfStream)
{
    for (const TLineCase& c : LineCases) {
        SCOPED_TRACE(c.Name);
        std::istringstream in(c.Input);
        EXPECT_EQ(FirstLine(in), c.Expected);
    }
}

TEST(PasswordInput, FirstLineStopsAtTheLimit)
{
    // The input is 100 bytes longer than MaxPasswordLine. FirstLine returns exactly
    // MaxPasswordLine bytes, so an overlong line is cut short rather than reported as an error.
    std::istringstream in(std::string(MaxPasswordLine + 100, 'x') + "\n");
    EXPECT_EQ(FirstLine(in).size(), MaxPasswordLine);
}

// A folder of its own for the file-based cases, removed afterwards.
class PasswordFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place inside the buffer. On success the pattern string
        // holds the path of the folder it created.
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlint-cli-unit-XXXXXX").string();
        // A null result means no folder was made. ASSERT ends SetUp, and with it the test, before
        // FDir is ever set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    // This also deletes every file that Write created, so no case needs its own cleanup.
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = (FDir / name).string();
        // Binary mode writes "\r\n" to disk unchanged. The temporary stream is flushed and closed
        // at the end of the statement, before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path FDir;
};

TEST_F(PasswordFile, ReadsTheFirstLineOfAFile)
{
    // When a real path is given, the stream must be left alone; its different text would show up
    // in the result if it were read.
    std::istringstream unusedInput("from standard input\n");
    EXPECT_EQ(ReadPasswordFile(Write("pw", "from file\r\nrest\n"), unusedInput), "from file");
}

TEST_F(PasswordFile, DashReadsStandardInput)
{
    std::istringstream input("from standard input\nrest\n");
    EXPECT_EQ(ReadPasswordFile("-", input), "from standard input");
}

TEST_F(PasswordFile, UnreadableFilesNameThePathAndTheError)
{
    struct TCase {
        const char* Name;
        std::string Path;
        std::string Message;
    };
    // Every message is the path followed by ": " and a reason. A missing file, a missing parent
    // folder and a path that is itself a folder each produce a different reason.
    const TCase cases[] = {
        {"missing file", (FDir / "missing").string(), (FDir / "missing").string() + ": File not found"},
        {"missing folder", (FDir / "no" / "pw").string(), (FDir / "no" / "pw").string() + ": Invalid filename"},
        {"a folder", FDir.string(), FDir.string() + ": File access denied"},
    };
    // The stream is left empty because none of these paths is "-".
    std::istringstream input;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            ReadPasswordFile(c.Path, input);
            // This is reached only if ReadPasswordFile returns instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

struct TProgressCase {
    const char* Name;
    TCryptPhase Phase;
    std::uint64_t Done;
    std::uint64_t Total;
    double Seconds;
    std::string Expected;
};

// MB here means 10^6 bytes per second. In "hours left", 10^9 bytes in 1 s gives 1000.0 MB/s, and
// the remaining 4.999×10^12 bytes take 4999 s, shown as 1:23:19. The "beyond 4 GiB" totals do not
// fit in 32 bits: 3×10^9 bytes in 10 s gives 300.0 MB/s and 10 s left. A zero total shows 100%,
// and too little elapsed time shows the placeholders instead of a rate.
const TProgressCase ProgressCases[] = {
    {"start: no estimate yet", TCryptPhase::Encrypting, 0, 1000, 0.0,
     "f.txt: encrypting   0%    --.- MB/s  --:-- left"},
    {"too early to estimate", TCryptPhase::Compressing, 500, 1000, 0.05,
     "f.txt: compressing  50%    --.- MB/s  --:-- left"},
    {"half way", TCryptPhase::Compressing, 50'000'000, 100'000'000, 1.0,
     "f.txt: compressing  50%    50.0 MB/s  0:01 left"},
    {"per cent rounds down", TCryptPhase::Decrypting, 999, 1000, 1.0,
     "f.txt: decrypting  99%     0.0 MB/s  0:00 left"},
    {"finished", TCryptPhase::Wiping, 10'000'000, 10'000'000, 2.0,
     "f.txt: wiping 100%     5.0 MB/s  0:00 left"},
    {"empty phase", TCryptPhase::Expanding, 0, 0, 1.0,
     "f.txt: expanding 100%    --.- MB/s  --:-- left"},
    {"beyond 4 GiB", TCryptPhase::Encrypting, 3'000'000'000, 6'000'000'000, 10.0,
     "f.txt: encrypting  50%   300.0 MB/s  0:10 left"},
    {"hours left", TCryptPhase::Expanding, 1'000'000'000, 5'000'000'000'000, 1.0,
     "f.txt: expanding   0%  1000.0 MB/s  1:23:19 left"},
    {"more done than total is clamped", TCryptPhase::Encrypting, 2000, 1000, 1.0,
     "f.txt: encrypting 100%     0.0 MB/s  0:00 left"},
};

TEST(ProgressLine, Format)
{
    for (const TProgressCase& c : ProgressCases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FormatProgress("f.txt", c.Phase, c.Done, c.Total, c.Seconds), c.Expected);
    }
}

TEST(ProgressLine, DisabledWritesNothing)
{
    std::ostringstream out;
    // The constructor arguments are the output stream, whether drawing is on, and the line width.
    // When drawing is off, nothing is written, not even by Finish.
    TProgressLine line(out, false, 80);
    line.Start("f.txt");
    line.Update(TCryptPhase::Compressing, 0, 100);
    line.Update(TCryptPhase::Encrypting, 100, 100);
    line.Clear();
    line.Finish("encrypted");
    EXPECT_EQ(out.str(), "");
}

TEST(ProgressLine, EnabledRedrawsOneLineAndEndsIt)
{
    std::ostringstream out;
    TProgressLine line(out, true, 80);
    line.Start("f.txt");
    line.Update(TCryptPhase::Compressing, 0, 100);
    line.Update(TCryptPhase::Encrypting, 100, 100);
    line.Finish("encrypted");
    const std::string text = out.str();
    // Every redraw begins with "\r", so each one overwrites the previous text on the same terminal
    // line.
    EXPECT_NE(text.find("\rf.txt: compressing   0%"), std::string::npos) << text;
    EXPECT_NE(text.find("\rf.txt: encrypting 100%"), std::string::npos) << text;
    EXPECT_NE(text.find("\rf.txt: encrypted in "), std::string::npos) << text;
    // One line: the only line feed is the one that ends it.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST(ProgressLine, LongLinesKeepTheirEndWithinTheWidth)
{
    std::ostringstream out;
    TProgressLine line(out, true, 40);
    line.Start(std::string(100, 'n') + ".txt");
    line.Update(TCryptPhase::Encrypting, 0, 100);
    const std::string text = out.str();
    // This assumes the "\r" sits at index 0 and that the drawn text ends where "\x1b[K" (erase to
    // end of line) begins.
    const std::string shown = text.substr(1, text.find("\x1b[K") - 1);
    // With a width of 40, at most 39 characters are drawn. The long name gets shortened, but the
    // "left" at the end of the line must still appear.
    EXPECT_LE(shown.size(), 39u) << shown;
    EXPECT_NE(shown.find("left"), std::string::npos) << shown;
}

} // namespace
