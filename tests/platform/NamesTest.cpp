/*
 * Tests the name-level functions of the platform layer on real files in each test's own folder. It
 * covers the folder part of a name, existence, deleting, renaming, replacing, folder syncing, file
 * identity and link resolution. Functions that raise are checked through the code of their
 * EInOutError; those that return a bool are checked for false and for an unchanged disk.
 */
#include "platform/Exceptions.h"
#include "platform/Names.h"

#include "TestDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Names : public TTestDir {};

// Returns 0 when op returns normally; any other exception passes through and fails the test.
int CodeOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// Follows symbolic links, and gives 0 when stat fails.
ino_t InodeOf(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct PathCase {
    const char* Name;
    const char* Folder;
};

// Only "/" separates folders here; "\" and ":" are ordinary characters.
const PathCase kPaths[] = {
    {"", ""},
    {"a", ""},
    {"/x/y", "/x/"},
    {"/x", "/"},
    {"/", "/"},
    {"dir/", "dir/"},
    {"a/b/c.txt", "a/b/"},
    {"./a", "./"},
    {"a\\b", ""},
    {"c:x", ""},
    {"c:\\dir\\file", ""},
    {"d/c:\\x", "d/"},
};

// Keeps everything up to and including the last '/', or "" when there is none. For example
// "a/b/c.txt" gives "a/b/", while "/" and "dir/" come back whole.
TEST(ExtractFilePath, FolderPartUpToTheLastSlash) {
    for (const auto& c : kPaths) {
        EXPECT_EQ(ExtractFilePath(c.Name), c.Folder) << '"' << c.Name << '"';
    }
}

// True for any name that resolves to a non-folder: a file, a FIFO or a link to a file. False for a
// folder even behind a link, a dangling link, a missing name, a name through a file and the empty
// name.
TEST_F(Names, FileExists) {
    WriteWholeFile(Path("file"), "f");
    ::mkdir(Path("folder").c_str(), 0700);
    ::mkfifo(Path("fifo").c_str(), 0600);
    ::symlink(Path("file").c_str(), Path("link").c_str());
    ::symlink(Path("none").c_str(), Path("dangling").c_str());
    ::symlink(Path("folder").c_str(), Path("folderlink").c_str());
    const std::pair<std::string, bool> cases[] = {
        {Path("file"), true},   {Path("fifo"), true},        {Path("link"), true},
        {Path("folder"), false}, {Path("folderlink"), false}, {Path("dangling"), false},
        {Path("none"), false},  {Path("file/x"), false},     {"", false},
    };
    for (const auto& [name, exists] : cases) {
        EXPECT_EQ(FileExists(name), exists) << name;
    }
}

// True only when the file was removed. A second delete gives false, and so does a folder, which
// stays.
TEST_F(Names, DeleteFileReportsSuccessOnly) {
    WriteWholeFile(Path("file"), "f");
    ::mkdir(Path("folder").c_str(), 0700);
    EXPECT_TRUE(DeleteFile(Path("file")));
    EXPECT_FALSE(PathExists(Path("file")));
    EXPECT_FALSE(DeleteFile(Path("file")));
    EXPECT_FALSE(DeleteFile(Path("folder")));
    EXPECT_TRUE(PathExists(Path("folder")));
}

// Refuses any existing target, even a dangling link. It also fails for a missing source or a
// missing target folder, and each refusal leaves the source in place.
TEST_F(Names, RenameFileNeverReplaces) {
    WriteWholeFile(Path("a"), "content a");
    WriteWholeFile(Path("b"), "content b");
    EXPECT_FALSE(RenameFile(Path("a"), Path("b")));
    EXPECT_EQ(ReadWholeFile(Path("a")), "content a");
    EXPECT_EQ(ReadWholeFile(Path("b")), "content b");

    // Not even a dangling symbolic link is replaced.
    ::symlink(Path("none").c_str(), Path("dangling").c_str());
    EXPECT_FALSE(RenameFile(Path("a"), Path("dangling")));
    EXPECT_EQ(ReadWholeFile(Path("a")), "content a");

    EXPECT_TRUE(RenameFile(Path("a"), Path("c")));
    EXPECT_FALSE(PathExists(Path("a")));
    EXPECT_EQ(ReadWholeFile(Path("c")), "content a");

    EXPECT_FALSE(RenameFile(Path("missing"), Path("d")));
    EXPECT_FALSE(RenameFile(Path("c"), Path("nofolder/d")));
    EXPECT_EQ(ReadWholeFile(Path("c")), "content a");
}

TEST_F(Names, ReplaceFileReplacesInOneRename) {
    WriteWholeFile(Path("new"), "new content");
    WriteWholeFile(Path("old"), "old content");
    const ino_t newInode = InodeOf(Path("new"));
    ReplaceFile(Path("new"), Path("old"));
    EXPECT_FALSE(PathExists(Path("new")));
    EXPECT_EQ(ReadWholeFile(Path("old")), "new content");
    // The same file took the name: nothing was copied.
    EXPECT_EQ(InodeOf(Path("old")), newInode);

    WriteWholeFile(Path("x"), "x");
    // A missing source gives 2, a missing target folder 3, and a folder as target 5; the source
    // survives all three.
    EXPECT_EQ(CodeOf([&] { ReplaceFile(Path("missing"), Path("x")); }), 2);
    EXPECT_EQ(CodeOf([&] { ReplaceFile(Path("x"), Path("nofolder/y")); }), 3);
    ::mkdir(Path("folder").c_str(), 0700);
    EXPECT_EQ(CodeOf([&] { ReplaceFile(Path("x"), Path("folder")); }), 5);
    EXPECT_EQ(ReadWholeFile(Path("x")), "x");
}

// Unlike DeleteFile this raises: 2 for a name already gone, 3 for a missing folder, 5 for a
// folder.
TEST_F(Names, EraseFileRaisesOnFailure) {
    WriteWholeFile(Path("file"), "f");
    EraseFile(Path("file"));
    EXPECT_FALSE(PathExists(Path("file")));
    EXPECT_EQ(CodeOf([&] { EraseFile(Path("file")); }), 2);
    EXPECT_EQ(CodeOf([&] { EraseFile(Path("nofolder/file")); }), 3);
    ::mkdir(Path("folder").c_str(), 0700);
    EXPECT_EQ(CodeOf([&] { EraseFile(Path("folder")); }), 5);
}

// Takes a folder name ending in '/'. The empty name succeeds, while a missing folder or a file
// named as a folder gives 3.
TEST_F(Names, SyncFolder) {
    EXPECT_EQ(CodeOf([&] { SyncFolder(Dir() + "/"); }), 0);
    EXPECT_EQ(CodeOf([&] { SyncFolder(""); }), 0);
    EXPECT_EQ(CodeOf([&] { SyncFolder(Path("nofolder/")); }), 3);
    WriteWholeFile(Path("file"), "f");
    EXPECT_EQ(CodeOf([&] { SyncFolder(Path("file/")); }), 3);
}

// ::link raises the link count to 2. The soft link and the "/./" name reach the same file; a
// missing name gives nullopt, while a name through a file raises 3.
TEST_F(Names, IdentityOfFollowsLinks) {
    WriteWholeFile(Path("file"), "f");
    ::link(Path("file").c_str(), Path("hard").c_str());
    ::symlink(Path("file").c_str(), Path("soft").c_str());
    ::mkdir(Path("folder").c_str(), 0700);

    const auto file = IdentityOf(Path("file"));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->IsRegular());
    EXPECT_EQ(file->Links, 2u);
    const auto soft = IdentityOf(Path("soft"));
    ASSERT_TRUE(soft.has_value());
    EXPECT_TRUE(soft->SameFile(*file));
    EXPECT_TRUE(IdentityOf(Dir() + "/./hard")->SameFile(*file));
    const auto folder = IdentityOf(Path("folder"));
    ASSERT_TRUE(folder.has_value());
    EXPECT_FALSE(folder->IsRegular());
    EXPECT_FALSE(folder->SameFile(*file));

    EXPECT_EQ(IdentityOf(Path("none")), std::nullopt);
    EXPECT_EQ(CodeOf([&] { IdentityOf(Path("file/x")); }), 3);
}

// IsSymbolicLink looks at the name itself. ResolvedName follows "chain" to "rel" to "file",
// reading the relative "file" against the link's folder; a self-link raises with code ELOOP.
TEST_F(Names, SymbolicLinksAndResolvedNames) {
    WriteWholeFile(Path("file"), "f");
    ::symlink("file", Path("rel").c_str());
    ::symlink(Path("rel").c_str(), Path("chain").c_str());
    EXPECT_TRUE(IsSymbolicLink(Path("rel")));
    EXPECT_TRUE(IsSymbolicLink(Path("chain")));
    EXPECT_FALSE(IsSymbolicLink(Path("file")));
    EXPECT_FALSE(IsSymbolicLink(Path("none")));

    // mkdtemp's folder may itself lie behind a link (TMPDIR): compare with
    // the resolved folder.
    const std::string realDir = ResolvedName(Dir());
    EXPECT_EQ(ResolvedName(Path("chain")), realDir + "/file");
    EXPECT_EQ(ResolvedName(Dir() + "/./file"), realDir + "/file");
    EXPECT_EQ(CodeOf([&] { ResolvedName(Path("none")); }), 2);
    ::symlink(Path("loop").c_str(), Path("loop").c_str());
    EXPECT_EQ(CodeOf([&] { ResolvedName(Path("loop")); }), ELOOP);
}

} // namespace
