/*
 * Tests how error codes become messages and exceptions. InOutErrorMessage gives the table text or
 * "I/O error N", and EInOutError and EOutOfMemory are Exceptions that carry that text. The errno
 * functions turn a system error plus a file name into a table code. For ENOENT the result depends
 * on whether the name's folder exists, so the errno cases run in a test folder that holds a
 * regular file.
 */
#include "platform/Exceptions.h"

#include "TestDir.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

struct MessageCase {
    int Code;
    const char* Message;
};

// Codes without their own text, such as 27, 1 and 32, fall back to "I/O error" followed by the
// number.
const MessageCase kMessages[] = {
    {2, "File not found"},
    {3, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {100, "Read beyond end of file"},
    {101, "Disk full"},
    {103, "I/O error 103"},
    {106, "Invalid numeric input"},
    {27, "I/O error 27"},
    {1, "I/O error 1"},
    {32, "I/O error 32"},
};

TEST(InOutErrorMessages, EachCodeHasItsMessage) {
    for (const auto& c : kMessages) {
        EXPECT_EQ(InOutErrorMessage(c.Code), c.Message) << "code " << c.Code;
        // Built from the code alone, the exception takes its message from the same table, and
        // what() returns the same text.
        const EInOutError e(c.Code);
        EXPECT_EQ(e.ErrorCode(), c.Code);
        EXPECT_EQ(e.Message(), c.Message) << "code " << c.Code;
        EXPECT_STREQ(e.what(), c.Message) << "code " << c.Code;
    }
}

TEST(InOutErrorMessages, OwnMessageIsKept) {
    // A message passed in replaces the table's text while the code stays.
    const EInOutError e(5, "File access denied: ___.~-- exists");
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.Message(), "File access denied: ___.~-- exists");
}

TEST(InOutErrorMessages, OtherExceptions) {
    EXPECT_EQ(EOutOfMemory().Message(), "Out of memory");
    EXPECT_STREQ(Exception("TCryptLib.AddKey is too big").what(), "TCryptLib.AddKey is too big");
    // EInOutError and EOutOfMemory are caught as Exception.
    try {
        RaiseInOutError(101);
        // Reached only if RaiseInOutError returns instead of throwing.
        ADD_FAILURE() << "RaiseInOutError returned";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Disk full");
        // Though caught through the base class, the object must still be an EInOutError with code
        // 101.
        ASSERT_NE(dynamic_cast<const EInOutError*>(&e), nullptr);
        EXPECT_EQ(dynamic_cast<const EInOutError&>(e).ErrorCode(), 101);
    }
}

// Where the name lies decides ENOENT: a missing file in an existing folder
// is "File not found", a missing folder makes the name invalid.
enum class Where { InTestDir, NoFolderPart, InMissingFolder, UnderRegularFile };

struct ErrnoCase {
    const char* Name;
    int Errno;
    Where Place;
    int Code;
    const char* Message;
};

// System errors that map to no table code keep their own errno number as the code, with the
// generic "I/O error N" message.
const ErrnoCase kErrnos[] = {
    {"ENOENT, folder exists", ENOENT, Where::InTestDir, 2, "File not found"},
    {"ENOENT, no folder part", ENOENT, Where::NoFolderPart, 2, "File not found"},
    {"ENOENT, folder missing", ENOENT, Where::InMissingFolder, 3, "Invalid filename"},
    {"ENOENT, folder is a file", ENOENT, Where::UnderRegularFile, 3, "Invalid filename"},
    {"ENOTDIR", ENOTDIR, Where::InTestDir, 3, "Invalid filename"},
    {"ENAMETOOLONG", ENAMETOOLONG, Where::InTestDir, 3, "Invalid filename"},
    {"EMFILE", EMFILE, Where::InTestDir, 4, "Too many open files"},
    {"ENFILE", ENFILE, Where::InTestDir, 4, "Too many open files"},
    {"EACCES", EACCES, Where::InTestDir, 5, "File access denied"},
    {"EPERM", EPERM, Where::InTestDir, 5, "File access denied"},
    {"EROFS", EROFS, Where::InTestDir, 5, "File access denied"},
    {"EISDIR", EISDIR, Where::InTestDir, 5, "File access denied"},
    {"ETXTBSY", ETXTBSY, Where::InTestDir, 5, "File access denied"},
    {"EBUSY", EBUSY, Where::InTestDir, 5, "File access denied"},
    {"ENOSPC", ENOSPC, Where::InTestDir, 101, "Disk full"},
    {"EDQUOT", EDQUOT, Where::InTestDir, 101, "Disk full"},
    {"EFBIG", EFBIG, Where::InTestDir, EFBIG, "I/O error 27"},
    {"EXDEV", EXDEV, Where::InTestDir, EXDEV, "I/O error 18"},
    {"EINVAL", EINVAL, Where::InTestDir, EINVAL, "I/O error 22"},
    // Numbers that coincide with codes of the table keep the generic message.
    {"EIO", EIO, Where::InTestDir, EIO, "I/O error 5"},
    {"EINTR", EINTR, Where::InTestDir, EINTR, "I/O error 4"},
};

class ErrnoMapping : public TTestDir {};

TEST_F(ErrnoMapping, SystemErrorsMapToTableCodes) {
    // The regular file plain lets plain/missing name a file whose folder part is a file, not a
    // folder.
    WriteWholeFile(Path("plain"), "x");
    for (const auto& c : kErrnos) {
        std::string name;
        switch (c.Place) {
        case Where::InTestDir: name = Path("missing"); break;
        // A bare name has no folder part to check, so ENOENT gives "File not found".
        case Where::NoFolderPart: name = "vorlint-surely-missing-name"; break;
        case Where::InMissingFolder: name = Path("nofolder/missing"); break;
        case Where::UnderRegularFile: name = Path("plain/missing"); break;
        }
        // All three entry points must agree for each case: the plain code, the built exception and
        // the thrown one.
        EXPECT_EQ(InOutCodeFromErrno(c.Errno, name), c.Code) << c.Name;
        const EInOutError e = InOutErrorFromErrno(c.Errno, name);
        EXPECT_EQ(e.ErrorCode(), c.Code) << c.Name;
        EXPECT_EQ(e.Message(), c.Message) << c.Name;
        try {
            RaiseErrno(c.Errno, name);
            ADD_FAILURE() << c.Name << ": RaiseErrno returned";
        } catch (const EInOutError& thrown) {
            EXPECT_EQ(thrown.ErrorCode(), c.Code) << c.Name;
            EXPECT_EQ(thrown.Message(), c.Message) << c.Name;
        }
    }
}

} // namespace
