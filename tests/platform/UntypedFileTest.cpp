/*
 * Tests TUntypedFile, a file read and written in fixed-size records. Assign names the file; Reset
 * opens an existing one for reading and writing, Rewrite creates or empties it, and TryCreateNew
 * makes only a name not yet taken. After opening, BlockRead, BlockWrite, Seek and FileSize count
 * in records of the size given at opening. Failures raise EInOutError, and the tests check its
 * code and message, the bytes on disk and the descriptors left open. Cases needing another user, a
 * size limit or a mount run in a forked child, or are skipped without the rights.
 */
#include "platform/Exceptions.h"
#include "platform/UntypedFile.h"

#include "TestDir.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class UntypedFile : public TTestDir {};

// Bytes 0, 1, 2, ... 255, 0, 1 ... so that every record has its own content.
std::string Pattern(std::size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        // The i / 256 term shifts each 256-byte block by one, so 256-byte records differ. Byte 0
        // is seed, and byte 256 is (1792 + 1 + seed) & 0xFF, which is seed + 1 for small seeds.
        s[i] = static_cast<char>((i * 7 + seed + i / 256) & 0xFF);
    }
    return s;
}

// The code an operation raised, or 0 when it raised nothing.
int CodeOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Catches the base Exception, so any platform exception's message is reported.
std::string MessageOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no exception";
}

// Reads the descriptor's offset directly, bypassing the class, to check where reads and writes
// leave it.
off_t Position(const TUntypedFile& f) {
    return ::lseek(f.Handle(), 0, SEEK_CUR);
}

enum class Open { Reset, Rewrite };

struct RefusedOpenCase {
    const char* Name;
    // Prepares the fixture and returns the name to open.
    std::function<std::string(UntypedFile&)> Make;
    Open How;
    int Code;
};

// Code 2 is for a missing file in an existing folder. Code 3 is for a missing folder part, a
// folder part that is a file, or a leaf that is too long. Code 5 is for a folder, a link to one, a
// FIFO or a character device, whether opened by Reset or Rewrite. Each refusal must leave f shut
// and no new descriptor.
TEST_F(UntypedFile, RefusedOpensRaiseTheMappedCodeAndLeaveNothingOpen) {
    // 300 characters, beyond the 255-byte name limit of the usual Linux file systems.
    const std::string longLeaf(300, 'n');
    const std::vector<RefusedOpenCase> cases = {
        {"missing file, folder exists", [](UntypedFile& t) { return t.Path("missing"); }, Open::Reset, 2},
        {"missing folder", [](UntypedFile& t) { return t.Path("nofolder/x"); }, Open::Reset, 3},
        {"missing folder, create", [](UntypedFile& t) { return t.Path("nofolder/x"); }, Open::Rewrite, 3},
        {"folder part is a file",
         [](UntypedFile& t) {
             WriteWholeFile(t.Path("plain"), "p");
             return t.Path("plain/x");
         },
         Open::Reset, 3},
        {"name too long", [&](UntypedFile& t) { return t.Path(longLeaf); }, Open::Reset, 3},
        {"folder",
         [](UntypedFile& t) {
             ::mkdir(t.Path("sub").c_str(), 0700);
             return t.Path("sub");
         },
         Open::Reset, 5},
        {"folder, create",
         [](UntypedFile& t) {
             ::mkdir(t.Path("sub2").c_str(), 0700);
             return t.Path("sub2");
         },
         Open::Rewrite, 5},
        {"symbolic link to a folder",
         [](UntypedFile& t) {
             ::mkdir(t.Path("sub3").c_str(), 0700);
             ::symlink(t.Path("sub3").c_str(), t.Path("link3").c_str());
             return t.Path("link3");
         },
         Open::Reset, 5},
        {"FIFO",
         [](UntypedFile& t) {
             ::mkfifo(t.Path("fifo").c_str(), 0600);
             return t.Path("fifo");
         },
         Open::Reset, 5},
        {"FIFO, create",
         [](UntypedFile& t) {
             ::mkfifo(t.Path("fifo2").c_str(), 0600);
             return t.Path("fifo2");
         },
         Open::Rewrite, 5},
        {"character device", [](UntypedFile&) { return std::string("/dev/null"); }, Open::Reset, 5},
    };
    for (const auto& c : cases) {
        const std::string name = c.Make(*this);
        // Counted after Make, so only what the open leaves behind shows.
        const int before = OpenDescriptorCount();
        TUntypedFile f;
        f.Assign(name);
        // Opening a pipe must not wait for a writer: a hang ends the test run.
        ::alarm(10);
        const int code = CodeOf([&] {
            if (c.How == Open::Reset) {
                f.Reset(1);
            } else {
                f.Rewrite(1);
            }
        });
        ::alarm(0);
        EXPECT_EQ(code, c.Code) << c.Name;
        EXPECT_FALSE(f.IsOpen()) << c.Name;
        EXPECT_EQ(OpenDescriptorCount(), before) << c.Name;
    }
}

// Reset opens for writing too, so permissions 0444 refuse it, and the refusal must not change the
// content.
TEST_F(UntypedFile, ReadOnlyFileIsRefusedForReadWrite) {
    const std::string name = Path("readonly");
    WriteWholeFile(name, "keep");
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    auto attempt = [name]() -> std::string {
        TUntypedFile f;
        f.Assign(name);
        return MessageOf([&] { f.Reset(1); });
    };
    std::string message;
    if (::geteuid() != 0) {
        message = attempt();
    } else {
        // Permission bits do not stop root: try as an unprivileged user in a
        // child process, which needs the folder to be searchable.
        ASSERT_EQ(::chmod(Dir().c_str(), 0755), 0);
        message = RunInChild([&]() -> std::string {
            // Groups and group ID are dropped first, because once the user ID is no longer root
            // they can no longer be changed.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0) {
                return "cannot drop privileges";
            }
            return attempt();
        });
        if (message == "cannot drop privileges") {
            GTEST_SKIP() << "running as root without the right to become another user";
        }
    }
    EXPECT_EQ(message, "File access denied");
    EXPECT_EQ(ReadWholeFile(name), "keep");
}

struct RecordCase {
    std::uint32_t RecordSize;
    std::size_t FileBytes;
};

// Sizes around record boundaries. For 256-byte records, 255 bytes hold 0 whole records, 256 and
// 257 hold 1, and 1000 holds 3.
const RecordCase kRecords[] = {
    {1, 0}, {1, 1}, {1, 1000},
    {256, 0}, {256, 1}, {256, 255}, {256, 256}, {256, 257}, {256, 512}, {256, 1000},
};

TEST_F(UntypedFile, WholeRecordsAreReadAndPartialTrailingRecordIsNot) {
    for (const auto& c : kRecords) {
        const std::string name = Path("records");
        const std::string content = Pattern(c.FileBytes);
        WriteWholeFile(name, content);
        const std::int64_t whole = static_cast<std::int64_t>(c.FileBytes / c.RecordSize);
        const std::string label = std::to_string(c.RecordSize) + "-byte records, " + std::to_string(c.FileBytes) + " bytes";

        TUntypedFile f;
        f.Assign(name);
        f.Reset(c.RecordSize);
        EXPECT_EQ(f.RecordSize(), c.RecordSize) << label;
        EXPECT_EQ(f.FileSize(), whole) << label;

        // Ask for more than there is: the whole records come, the position
        // stays behind the last of them.
        std::vector<char> buffer(static_cast<std::size_t>(whole + 4) * c.RecordSize, '\x5A');
        EXPECT_EQ(f.BlockRead(buffer.data(), whole + 4), whole) << label;
        EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(whole) * c.RecordSize),
                  content.substr(0, static_cast<std::size_t>(whole) * c.RecordSize))
            << label;
        EXPECT_EQ(Position(f), static_cast<off_t>(whole) * c.RecordSize) << label;
        // At the end a read returns 0 records and raises nothing.
        EXPECT_EQ(f.BlockRead(buffer.data(), 1), 0) << label << ": exhausted file reads 0";
        EXPECT_EQ(Position(f), static_cast<off_t>(whole) * c.RecordSize) << label;

        // Record by record gives the same bytes.
        f.Seek(0);
        std::string joined;
        std::vector<char> one(c.RecordSize);
        // Stops at the first read that returns no record, which comes right after the last whole
        // record.
        while (f.BlockRead(one.data(), 1) == 1) {
            joined.append(one.data(), one.size());
        }
        EXPECT_EQ(joined, content.substr(0, static_cast<std::size_t>(whole) * c.RecordSize)) << label;
        f.Close();
        // The file's bytes, the partial record included, must stay as written.
        EXPECT_EQ(ReadWholeFile(name), content) << label << ": reading changed the file";
    }
}

// Record 2 of 256 bytes starts at byte 512. Record 10 starts at byte 2560, past the 1000 bytes,
// yet reading there just returns 0. A negative record raises with EINVAL's number passed through.
TEST_F(UntypedFile, SeekMovesToARecord) {
    const std::string name = Path("seek");
    const std::string content = Pattern(1000);
    WriteWholeFile(name, content);
    TUntypedFile f;
    f.Assign(name);
    f.Reset(256);
    std::vector<char> record(256);
    f.Seek(2);
    ASSERT_EQ(f.BlockRead(record.data(), 1), 1);
    EXPECT_EQ(std::string(record.data(), 256), content.substr(512, 256));
    f.Seek(1);
    ASSERT_EQ(f.BlockRead(record.data(), 1), 1);
    EXPECT_EQ(std::string(record.data(), 256), content.substr(256, 256));
    // Beyond the end: nothing to read, no error.
    f.Seek(10);
    EXPECT_EQ(f.BlockRead(record.data(), 1), 0);
    EXPECT_EQ(MessageOf([&] { f.Seek(-1); }), "I/O error 22");
    f.Close();
}

// Rewrite empties the 5000-byte file. Three records of a are written, then record 1 is overwritten
// with b, and the size stays 3 because that write ends inside the file.
TEST_F(UntypedFile, WrittenRecordsReadBack) {
    const std::string name = Path("written");
    WriteWholeFile(name, Pattern(5000, 9)); // Rewrite must empty it
    const std::string a = Pattern(768, 1);
    const std::string b = Pattern(256, 2);
    TUntypedFile f;
    f.Assign(name);
    f.Rewrite(256);
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_EQ(f.BlockWrite(a.data(), 3), 3);
    f.Seek(1);
    EXPECT_EQ(f.BlockWrite(b.data(), 1), 1);
    EXPECT_EQ(f.FileSize(), 3);
    f.Flush();
    f.Seek(0);
    std::vector<char> back(768);
    EXPECT_EQ(f.BlockRead(back.data(), 3), 3);
    f.Close();
    const std::string expected = a.substr(0, 256) + b + a.substr(512);
    EXPECT_EQ(std::string(back.data(), back.size()), expected);
    EXPECT_EQ(ReadWholeFile(name), expected);
}

// Files the class creates get mode 0600 and a close-on-exec descriptor. Reset of the same file
// must also give close-on-exec and no O_NONBLOCK.
TEST_F(UntypedFile, NewFilesAreOwnerOnlyAndNotInherited) {
    TUntypedFile f;
    f.Assign(Path("fresh"));
    f.Rewrite(1);
    const int flags = ::fcntl(f.Handle(), F_GETFD);
    EXPECT_NE(flags & FD_CLOEXEC, 0) << "descriptor would leak into child processes";
    EXPECT_EQ(::fcntl(f.Handle(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(f.Identity().Mode & 0777, 0600u);
    f.Close();

    TUntypedFile g;
    g.Assign(Path("fresh"));
    g.Reset(1);
    EXPECT_NE(::fcntl(g.Handle(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(g.Handle(), F_GETFL) & O_NONBLOCK, 0) << "Reset must clear O_NONBLOCK";
    g.Close();
}

// Every operation raises code 103, with "I/O error 103", on a file that was never opened and on
// one already closed, and the file on disk stays as it was.
TEST_F(UntypedFile, OperationsOnAFileThatIsNotOpenRaise103) {
    WriteWholeFile(Path("f"), "abc");
    char buffer[4];
    TUntypedFile neverOpened;
    neverOpened.Assign(Path("f"));
    TUntypedFile closed;
    closed.Assign(Path("f"));
    closed.Reset(1);
    closed.Close();
    for (TUntypedFile* f : {&neverOpened, &closed}) {
        const std::vector<std::pair<const char*, std::function<void()>>> ops = {
            {"BlockRead", [&] { f->BlockRead(buffer, 1); }},
            {"BlockWrite", [&] { f->BlockWrite(buffer, 1); }},
            {"FileSize", [&] { f->FileSize(); }},
            {"Seek", [&] { f->Seek(0); }},
            {"Flush", [&] { f->Flush(); }},
            {"Close", [&] { f->Close(); }},
            {"Identity", [&] { f->Identity(); }},
            {"CopyPermissionsFrom", [&] { f->CopyPermissionsFrom(TFileIdentity{}); }},
        };
        for (const auto& [name, op] : ops) {
            EXPECT_EQ(MessageOf(op), "I/O error 103") << name;
            EXPECT_EQ(CodeOf(op), 103) << name;
        }
    }
    EXPECT_EQ(ReadWholeFile(Path("f")), "abc");
}

// A second Reset closes the first descriptor, so the count stays one above before. The file opened
// again at the end is closed when f goes out of scope.
TEST_F(UntypedFile, CloseReleasesTheDescriptorAndDestructorClosesSilently) {
    WriteWholeFile(Path("f"), "abc");
    const int before = OpenDescriptorCount();
    {
        TUntypedFile f;
        f.Assign(Path("f"));
        f.Reset(1);
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        f.Reset(1); // reopening closes the first descriptor
        EXPECT_EQ(OpenDescriptorCount(), before + 1);
        f.Close();
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(OpenDescriptorCount(), before);
        f.Reset(1);
    }
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// Raises like EraseFile: 2 once the name is gone, 3 for a missing folder.
TEST_F(UntypedFile, EraseRemovesTheName) {
    WriteWholeFile(Path("gone"), "abc");
    TUntypedFile f;
    f.Assign(Path("gone"));
    f.Erase();
    EXPECT_FALSE(PathExists(Path("gone")));
    EXPECT_EQ(CodeOf([&] { f.Erase(); }), 2);
    f.Assign(Path("nofolder/gone"));
    EXPECT_EQ(CodeOf([&] { f.Erase(); }), 3);
}

// Returns false for a taken name and leaves its content and mode 0644 alone. A dangling link
// counts as taken, and its target is not made. A missing folder still raises 3, and a free name
// gives an open file with mode 0600.
TEST_F(UntypedFile, TryCreateNewNeverTouchesAnExistingName) {
    const std::string taken = Path("taken");
    WriteWholeFile(taken, "old content");
    ASSERT_EQ(::chmod(taken.c_str(), 0644), 0);
    TUntypedFile f;
    f.Assign(taken);
    EXPECT_FALSE(f.TryCreateNew(1));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(ReadWholeFile(taken), "old content");
    struct stat st {};
    ASSERT_EQ(::stat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // A dangling symbolic link is a taken name too: its target is not made.
    ASSERT_EQ(::symlink(Path("target").c_str(), Path("dangling").c_str()), 0);
    f.Assign(Path("dangling"));
    EXPECT_FALSE(f.TryCreateNew(1));
    EXPECT_FALSE(PathExists(Path("target")));

    f.Assign(Path("nofolder/x"));
    EXPECT_EQ(CodeOf([&] { f.TryCreateNew(1); }), 3);

    f.Assign(Path("new"));
    ASSERT_TRUE(f.TryCreateNew(256));
    EXPECT_EQ(f.Identity().Mode & 0777, 0600u);
    const std::string record = Pattern(256);
    f.BlockWrite(record.data(), 1);
    f.Close();
    EXPECT_EQ(ReadWholeFile(Path("new")), record);
}

TEST_F(UntypedFile, IdentityAndPermissions) {
    const std::string source = Path("source");
    WriteWholeFile(source, "s");
    // The set-user-ID bit plus 0750, so the copy below shows which bits travel.
    ASSERT_EQ(::chmod(source.c_str(), 04750), 0);
    // Opened through the second name, Identity must still match source's device and inode, with 2
    // links.
    ASSERT_EQ(::link(source.c_str(), Path("second").c_str()), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        // As root the owner becomes 65534, so a copied owner is told apart from the creator.
        ASSERT_EQ(::chown(source.c_str(), 65534, 65534), 0);
    }
    TUntypedFile s;
    s.Assign(Path("second"));
    s.Reset(1);
    const TFileIdentity id = s.Identity();
    s.Close();
    struct stat st {};
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    EXPECT_TRUE(id.IsRegular());
    EXPECT_EQ(id.Device, st.st_dev);
    EXPECT_EQ(id.Inode, st.st_ino);
    EXPECT_EQ(id.Links, 2u);

    TUntypedFile t;
    t.Assign(Path("target"));
    ASSERT_TRUE(t.TryCreateNew(1));
    EXPECT_FALSE(t.Identity().SameFile(id));
    t.CopyPermissionsFrom(id);
    const TFileIdentity copied = t.Identity();
    t.Close();
    // Permission bits travel; the set-user-ID bit does not.
    EXPECT_EQ(copied.Mode & 07777, 0750u);
    if (root) {
        EXPECT_EQ(copied.Owner, 65534u);
        EXPECT_EQ(copied.Group, 65534u);
    } else {
        EXPECT_EQ(copied.Owner, ::geteuid()) << "a refused change of owner keeps ours";
    }
}

// A sparse 5 GiB file holds (5 << 30) / 256 = 20971520 records. Record 16777219 starts at byte
// 4294968064, 768 bytes past 4 GiB, so sizes and positions must not be cut to 32 bits.
TEST_F(UntypedFile, SizesAndPositionsBeyond4GiB) {
    const std::string name = Path("sparse");
    const off_t fiveGiB = off_t(5) << 30;
    {
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const int r = ::ftruncate(fd, fiveGiB);
        ::close(fd);
        if (r != 0) {
            GTEST_SKIP() << "this file system cannot hold a sparse 5 GiB file";
        }
    }
    TUntypedFile f;
    f.Assign(name);
    f.Reset(256);
    EXPECT_EQ(f.FileSize(), fiveGiB / 256);
    const std::int64_t record = (std::int64_t(4) << 30) / 256 + 3; // past 4 GiB
    const std::string data = Pattern(256, 7);
    f.Seek(record);
    f.BlockWrite(data.data(), 1);
    EXPECT_EQ(Position(f), static_cast<off_t>((record + 1) * 256));
    f.Seek(record);
    std::vector<char> back(256);
    ASSERT_EQ(f.BlockRead(back.data(), 1), 1);
    EXPECT_EQ(std::string(back.data(), back.size()), data);
    f.Close();
}

// A write beyond the process's file size limit fails with EFBIG (SIGXFSZ
// ignored); it is no "Disk full" but a plain system error.
TEST_F(UntypedFile, WriteBeyondFileSizeLimitRaises) {
    const std::string name = Path("limited");
    // Runs in a child because the size limit and the ignored signal would stay with the test
    // process.
    const std::string message = RunInChild([&]() -> std::string {
        // With SIGXFSZ ignored, the over-limit write fails with EFBIG instead of the signal ending
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "setrlimit failed";
        }
        TUntypedFile f;
        f.Assign(name);
        f.Rewrite(256);
        const std::string data = Pattern(1024);
        // The system takes 1000 bytes, then refuses the rest.
        return MessageOf([&] { f.BlockWrite(data.data(), 4); });
    });
    EXPECT_EQ(message, "I/O error 27");
    // The parent sees the first 1000 bytes of the pattern the child wrote.
    EXPECT_EQ(ReadWholeFile(name), Pattern(1000));
}

// A real full disk: a 64 KiB tmpfs. Mounting needs privileges; without them
// the case is skipped.
TEST_F(UntypedFile, FullDiskRaisesDiskFull) {
    const std::string mountPoint = Path("small");
    ASSERT_EQ(::mkdir(mountPoint.c_str(), 0700), 0);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); needs root";
    }
    // 256 KiB is four times the 64 KiB mount, so the write must run out of space.
    const std::string data = Pattern(256 * 1024);
    int code = 0;
    std::string message;
    {
        TUntypedFile f;
        f.Assign(mountPoint + "/big");
        f.Rewrite(256);
        try {
            f.BlockWrite(data.data(), 1024);
        } catch (const EInOutError& e) {
            code = e.ErrorCode();
            message = e.Message();
        }
    }
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    EXPECT_EQ(code, 101);
    EXPECT_EQ(message, "Disk full");
}

} // namespace
