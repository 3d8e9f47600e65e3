/*
 * Exercises the fault injection of the platform layer. FailFileOperation(k, errno) arms the k-th
 * counted file operation to fail with errno and restarts the count. FileOperationCount tells how
 * many counted operations ran since then, and ClearFileFaults disarms and zeroes it. Each test
 * arms a fault, runs TUntypedFile methods or name-level functions, and then checks the EInOutError
 * the caller sees, that the files on disk are unchanged and that no descriptor stays open.
 */
#include "platform/Exceptions.h"
#include "platform/FileFaults.h"
#include "platform/Names.h"
#include "platform/UntypedFile.h"

#include "TestDir.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Clears any armed fault before the folder is removed, so a test that ends before its fault is
// reached cannot fail an operation of a later test.
class FileFaults : public TTestDir {
protected:
    void TearDown() override {
        ClearFileFaults();
        TTestDir::TearDown();
    }
};

// One operation of the platform layer with an injected error, and what the
// caller must see.
struct FaultCase {
    const char* Name;
    // The errno the armed step fails with.
    int Errno;
    // The file is opened (Reset) before the fault is armed.
    bool NeedsOpen;
    // Runs the operation (the fault armed for its first counted step).
    std::function<void(FileFaults&, TUntypedFile&)> Op;
    // The ErrorCode the caller must catch. EACCES, EBUSY and EROFS map to 5, ENOENT to 2, EMFILE
    // to 4, and ENOSPC and EDQUOT to 101; any other errno comes through as its own number, with
    // the message "I/O error" and that number.
    int Code;
    const char* Message;
};

TEST_F(FileFaults, InjectedErrorsAreMappedLikeSystemErrors) {
    // Shared by the read and write cases through their by-reference lambdas. Their 4 records of 1
    // byte use 4 of its 16 bytes, and its content is never checked.
    char buffer[16] = {};
    const std::vector<FaultCase> cases = {
        {"Reset", EACCES, false, [](FileFaults&, TUntypedFile& f) { f.Reset(1); }, 5, "File access denied"},
        {"Reset, missing", ENOENT, false, [](FileFaults&, TUntypedFile& f) { f.Reset(1); }, 2, "File not found"},
        {"Rewrite", EMFILE, false, [](FileFaults&, TUntypedFile& f) { f.Rewrite(1); }, 4, "Too many open files"},
        {"TryCreateNew", ENOSPC, false, [](FileFaults&, TUntypedFile& f) { f.TryCreateNew(1); }, 101, "Disk full"},
        {"BlockRead", EIO, true, [&](FileFaults&, TUntypedFile& f) { f.BlockRead(buffer, 4); }, EIO, "I/O error 5"},
        {"BlockWrite", ENOSPC, true, [&](FileFaults&, TUntypedFile& f) { f.BlockWrite(buffer, 4); }, 101, "Disk full"},
        {"BlockWrite, quota", EDQUOT, true, [&](FileFaults&, TUntypedFile& f) { f.BlockWrite(buffer, 4); }, 101, "Disk full"},
        {"FileSize", EOVERFLOW, true, [](FileFaults&, TUntypedFile& f) { f.FileSize(); }, EOVERFLOW, "I/O error 75"},
        {"Seek", EINVAL, true, [](FileFaults&, TUntypedFile& f) { f.Seek(1); }, EINVAL, "I/O error 22"},
        {"Flush", EIO, true, [](FileFaults&, TUntypedFile& f) { f.Flush(); }, EIO, "I/O error 5"},
        {"Close", EIO, true, [](FileFaults&, TUntypedFile& f) { f.Close(); }, EIO, "I/O error 5"},
        {"Identity", EIO, true, [](FileFaults&, TUntypedFile& f) { f.Identity(); }, EIO, "I/O error 5"},
        {"CopyPermissionsFrom", EROFS, true, [](FileFaults&, TUntypedFile& f) { f.CopyPermissionsFrom(TFileIdentity{}); }, 5,
         "File access denied"},
        {"Erase", EBUSY, false, [](FileFaults&, TUntypedFile& f) { f.Erase(); }, 5, "File access denied"},
        {"EraseFile", EROFS, false, [](FileFaults& t, TUntypedFile&) { EraseFile(t.Path("file")); }, 5, "File access denied"},
        {"ReplaceFile", EXDEV, false, [](FileFaults& t, TUntypedFile&) { ReplaceFile(t.Path("other"), t.Path("file")); },
         EXDEV, "I/O error 18"},
        {"SyncFolder", EIO, false, [](FileFaults& t, TUntypedFile&) { SyncFolder(t.Dir() + "/"); }, EIO, "I/O error 5"},
        {"IdentityOf", EACCES, false, [](FileFaults& t, TUntypedFile&) { IdentityOf(t.Path("file")); }, 5,
         "File access denied"},
        {"ResolvedName", ELOOP, false, [](FileFaults& t, TUntypedFile&) { ResolvedName(t.Path("file")); }, ELOOP,
         "I/O error 40"},
    };
    for (const auto& c : cases) {
        // Both files are written again each round, so the disk checks below see only the current
        // case's effect; "other" is the name ReplaceFile would move over "file".
        WriteWholeFile(Path("file"), "file content");
        WriteWholeFile(Path("other"), "other content");
        // Taken before f exists, so a descriptor kept by any step of the case shows as a
        // difference.
        const int before = OpenDescriptorCount();
        TUntypedFile f;
        f.Assign(Path("file"));
        if (c.NeedsOpen) {
            // Opened before arming. FailFileOperation restarts the count, so this open is not
            // counted and counted step 1 is the case's own operation.
            f.Reset(1);
        }
        FailFileOperation(1, c.Errno);
        int code = 0;
        // Left at 0 and "no exception" when Op returns normally, so the checks below fail with a
        // readable value.
        std::string message = "no exception";
        try {
            c.Op(*this, f);
        } catch (const EInOutError& e) {
            code = e.ErrorCode();
            message = e.Message();
        }
        // Exactly one counted step: the operation stopped at the failing step and ran no further
        // counted call.
        EXPECT_EQ(FileOperationCount(), 1) << c.Name;
        // Disarmed so that the Close at the end of the round runs normally.
        ClearFileFaults();
        EXPECT_EQ(code, c.Code) << c.Name;
        EXPECT_EQ(message, c.Message) << c.Name;
        // The failed operation changed nothing on disk.
        EXPECT_EQ(ReadWholeFile(Path("file")), "file content") << c.Name;
        EXPECT_EQ(ReadWholeFile(Path("other")), "other content") << c.Name;
        // A failed Close or open leaves no descriptor: checked before the
        // destructor could hide it.
        if (!c.NeedsOpen || std::string(c.Name) == "Close") {
            EXPECT_FALSE(f.IsOpen()) << c.Name;
            EXPECT_EQ(OpenDescriptorCount(), before) << c.Name;
        }
        if (f.IsOpen()) {
            f.Close();
        }
        EXPECT_EQ(OpenDescriptorCount(), before) << c.Name;
    }
}

// Each call would return true unarmed, because the file and the link exist and "new" is free, so
// false shows the injected failure. The checks after each call show that a failed delete or rename
// left the disk alone.
TEST_F(FileFaults, NameOperationsThatOnlyReportSuccessReturnFalse) {
    WriteWholeFile(Path("file"), "file content");
    ::symlink(Path("file").c_str(), Path("link").c_str());
    const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
        {"DeleteFile", [&] { return DeleteFile(Path("file")); }},
        {"RenameFile", [&] { return RenameFile(Path("file"), Path("new")); }},
        {"FileExists", [&] { return FileExists(Path("file")); }},
        {"IsSymbolicLink", [&] { return IsSymbolicLink(Path("link")); }},
    };
    for (const auto& [name, op] : cases) {
        FailFileOperation(1, EIO);
        EXPECT_FALSE(op()) << name;
        EXPECT_EQ(FileOperationCount(), 1) << name;
        ClearFileFaults();
        EXPECT_EQ(ReadWholeFile(Path("file")), "file content") << name;
        EXPECT_FALSE(PathExists(Path("new"))) << name;
    }
    // An ENOENT injected into IdentityOf reads as a missing file.
    FailFileOperation(1, ENOENT);
    EXPECT_EQ(IdentityOf(Path("file")), std::nullopt);
    // An EEXIST injected into TryCreateNew reads as a taken name.
    FailFileOperation(1, EEXIST);
    TUntypedFile f;
    f.Assign(Path("fresh"));
    EXPECT_FALSE(f.TryCreateNew(1));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(PathExists(Path("fresh")));
}

// A small whole job: copy a file into a new one and give it the old name.
// Returns the number of the step that failed (0: none).
int CopyAndReplace(FileFaults& t, std::vector<std::string>& done) {
    // The source holds 6 bytes and records are 1 byte, so BlockRead asks for 64 records, gets 6,
    // and BlockWrite copies those 6.
    char buffer[64];
    // When a step throws, the early return runs these destructors, which close whatever is open;
    // the test's descriptor check relies on this.
    TUntypedFile source;
    TUntypedFile target;
    source.Assign(t.Path("source"));
    target.Assign(t.Path("target"));
    // Each step is one counted operation, so step i is counted operation i. The test expects 10 in
    // all, and failure number k when operation k is armed.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"Reset", [&] { source.Reset(1); }},
        {"TryCreateNew", [&] { target.TryCreateNew(1); }},
        {"FileSize", [&] { source.FileSize(); }},
        {"BlockRead", [&] { source.BlockRead(buffer, 64); }},
        {"BlockWrite", [&] { target.BlockWrite(buffer, 6); }},
        {"Flush", [&] { target.Flush(); }},
        {"Close target", [&] { target.Close(); }},
        {"Close source", [&] { source.Close(); }},
        {"ReplaceFile", [&] { ReplaceFile(t.Path("target"), t.Path("source")); }},
        {"SyncFolder", [&] { SyncFolder(t.Dir() + "/"); }},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        try {
            steps[i].second();
        } catch (const EInOutError&) {
            // 1-based so that 0 can mean success; done lists the steps that finished before this
            // one.
            return static_cast<int>(i) + 1;
        }
        done.emplace_back(steps[i].first);
    }
    return 0;
}

TEST_F(FileFaults, TheKthOperationFailsAndNoDescriptorLeaks) {
    WriteWholeFile(Path("source"), "sixbyt");
    std::vector<std::string> done;
    ClearFileFaults();
    ASSERT_EQ(CopyAndReplace(*this, done), 0);
    const long total = FileOperationCount();
    EXPECT_EQ(total, 10);
    // After a clean run "source" holds the copy, which has the same six bytes.
    ASSERT_EQ(ReadWholeFile(Path("source")), "sixbyt");

    const int before = OpenDescriptorCount();
    // The last round arms operation 11, which never comes, so that job must succeed.
    for (long k = 1; k <= total + 1; ++k) {
        ::unlink(Path("target").c_str());
        WriteWholeFile(Path("source"), "sixbyt");
        done.clear();
        FailFileOperation(k, EIO);
        const int failed = CopyAndReplace(*this, done);
        ClearFileFaults();
        if (k <= total) {
            EXPECT_EQ(failed, k) << "fault armed for operation " << k;
            EXPECT_EQ(done.size(), static_cast<std::size_t>(k - 1)) << "operation " << k;
        } else {
            EXPECT_EQ(failed, 0) << "no operation " << k << " to fail";
        }
        EXPECT_EQ(OpenDescriptorCount(), before) << "operation " << k;
        // Whichever step fails, "source" keeps its bytes: before ReplaceFile it is untouched, and
        // ReplaceFile puts the same six bytes in its place.
        EXPECT_EQ(ReadWholeFile(Path("source")), "sixbyt") << "operation " << k;
    }
}

// Armed for step 2, so only the second of the three calls fails. Clearing zeroes the count, and
// the next call counts as 1 and succeeds.
TEST_F(FileFaults, OnlyTheArmedOperationFails) {
    WriteWholeFile(Path("file"), "x");
    FailFileOperation(2, EACCES);
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_FALSE(FileExists(Path("file")));
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_EQ(FileOperationCount(), 3);
    ClearFileFaults();
    EXPECT_EQ(FileOperationCount(), 0);
    EXPECT_TRUE(FileExists(Path("file")));
    EXPECT_EQ(FileOperationCount(), 1);
}

TEST_F(FileFaults, CountingIsSafeAcrossThreads) {
    constexpr long PerThread = 20000;
    // Armed for check 20007 of the 40000 the two threads make, so exactly one check may hit it. A
    // lost or doubled increment of the shared count would show in the total or in the number of
    // faults.
    FailFileOperation(PerThread + 7, EIO);
    std::atomic<int> faults{0};
    auto work = [&] {
        for (long i = 0; i < PerThread; ++i) {
            if (InjectedFileFault() == EIO) {
                faults.fetch_add(1);
            }
        }
    };
    std::thread a(work);
    std::thread b(work);
    a.join();
    b.join();
    EXPECT_EQ(FileOperationCount(), 2 * PerThread);
    EXPECT_EQ(faults.load(), 1);
}

} // namespace
