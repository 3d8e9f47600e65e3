#pragma once
// The untyped file: a file variable set up with a name, then opened as an
// existing file or created, and read and written in whole records of a size
// fixed at opening. Every failure raises EInOutError with the code of the
// error table (Exceptions.h); nothing here fails silently.
//
// Unlike the classic run-time file, a write either moves every byte asked for
// or raises "Disk full", and sizes and positions are 64-bit.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// What identifies a file on disk and what it is allowed to be.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    nlink_t Links = 0;
    mode_t Mode = 0;   // type and permission bits, as stat reports them
    uid_t Owner = 0;
    gid_t Group = 0;
    bool IsRegular() const;
    bool SameFile(const TFileIdentity& other) const { return Device == other.Device && Inode == other.Inode; }
};

// The identity of what a stat call described.
TFileIdentity IdentityFromStat(const struct stat& st);

class TUntypedFile {
public:
    TUntypedFile() = default;
    // Closes the file if it is still open, ignoring errors: the RAII fallback
    // for paths that leave by an exception. Normal paths call Close.
    ~TUntypedFile();
    TUntypedFile(const TUntypedFile&) = delete;
    TUntypedFile& operator=(const TUntypedFile&) = delete;

    void Assign(const std::string& name);
    const std::string& Name() const noexcept { return FName; }
    bool IsOpen() const noexcept { return FHandle >= 0; }
    int Handle() const noexcept { return FHandle; }
    std::uint32_t RecordSize() const noexcept { return FRecordSize; }

    // Opens the existing file for reading and writing. Follows symbolic links.
    // Anything but a regular file is refused with code 5 before it is touched.
    void Reset(std::uint32_t recordSize);
    // Creates the file, emptying an existing one of that name.
    void Rewrite(std::uint32_t recordSize, mode_t mode = 0600);
    // Creates the file only if no file of that name exists, readable and
    // writable by the owner only. Returns false, changing nothing, when the
    // name is taken; raises on any other failure.
    bool TryCreateNew(std::uint32_t recordSize);

    // Reads up to `count` records; returns how many were read: fewer only at
    // the end of the file, 0 once it is exhausted. A trailing partial record
    // is not counted.
    std::int64_t BlockRead(void* buffer, std::int64_t count);
    // Writes `count` records. A write that moves fewer bytes raises "Disk full".
    std::int64_t BlockWrite(const void* buffer, std::int64_t count);
    // Size in whole records (the remainder is discarded).
    std::int64_t FileSize();
    // Moves to record `record` from the start of the file.
    void Seek(std::int64_t record);
    // Pushes everything written to the disk (fsync). A failure is final.
    void Flush();
    // Closes the file; the close itself is checked.
    void Close();
    // Removes the closed file by its name.
    void Erase();

    TFileIdentity Identity();
    // Gives the open file the permission bits of `source`, and its owner and
    // group where the process may (a refused chown is not an error).
    void CopyPermissionsFrom(const TFileIdentity& source);

private:
    void RequireOpen() const;
    void OpenWith(int flags, mode_t mode, std::uint32_t recordSize);

    std::string FName;
    int FHandle = -1;
    std::uint32_t FRecordSize = 1;
};
