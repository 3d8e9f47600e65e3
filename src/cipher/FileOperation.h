#pragma once
// The files of one running Encrypt or Decrypt, and how they are replaced.
//
// Nothing the user owns changes until the complete result is on disk. The
// result is written to a temporary file of the operation's own, created in
// the folder of the file that it will replace, made durable (fsync), given
// the source's permission bits and closed; then one atomic rename gives it
// the final name, so that this name always holds either the complete old
// content or the complete new one. Whatever fails before that rename leaves
// the user's files exactly as they were: TFileOperation's destructor closes
// every file that the operation opened, removes (and, with TerminateFiles,
// first overwrites) every temporary file that it created, and clears and
// releases the buffers and key words.
//
// Temporary names are fixed per folder ("___.~--" for the result, "___.~~-"
// for the compressed or expanded data) and are created only when no file of
// that name exists: a file of that name that the operation did not make is
// never touched, and the operation stops with an error that names it.
//
// Internal to the cipher component.

#include "cipher/CryptLib.h"

#include <cstdint>
#include <optional>
#include <string>

// The temporary target of an in-place operation, and of every separate-names
// operation, in the folder of the file that the result replaces.
inline constexpr const char* TempTargetName = "___.~--";
// The output of the compression and expansion passes, in the same folder.
inline constexpr const char* TempPackBaseName = "___.~~-";
// Bytes of one body block: the header is followed by blocks of this size.
inline constexpr std::int32_t BodyBlockSize = 32768;
// Bytes of one wipe record. A wiped file is overwritten over its whole length
// and grows to the next multiple of this size above its length.
inline constexpr std::uint64_t WipeRecordSize = 256;

// The content of every wipe record.
const std::uint8_t* WipeBlock() noexcept;
// The bytes that a wipe writes over a file of `size` bytes: the smallest
// multiple of WipeRecordSize greater than `size` (an empty file gets one
// record).
constexpr std::uint64_t WipedSize(std::uint64_t size) noexcept {
    return (size / WipeRecordSize + 1) * WipeRecordSize;
}
// Overwrites the whole content of an open file with wipe records, from its
// start to WipedSize of its length, in large writes, then flushes it to disk.
// Reports the phase Wiping to `sender` when it is given.
void WipeOpenFile(TUntypedFile& file, TCryptLib* sender);

// Closes the file if it is open and ignores a failure: for paths that are
// already leaving by an exception.
void CloseQuietly(TUntypedFile& file) noexcept;

// Raises EInOutError for a file that is no longer the one that the operation
// opened at its start (replaced or relinked by another program).
[[noreturn]] void RaiseChanged(const std::string& name);

// Calls the progress event of `lib`, if one is assigned.
void ReportProgress(TCryptLib& lib, TCryptPhase phase, std::uint64_t done, std::uint64_t total);
// Raises ECancelled when a cancel was requested.
void CheckCancel(const TCryptLib& lib);

// A temporary file that the running operation created. Until Forget is
// called, the destructor closes its file object and removes it by name,
// overwriting it first when asked to: a failed operation leaves no temporary
// file behind, and none that holds plain data in readable form.
class TTemporary {
public:
    TTemporary() = default;
    ~TTemporary();
    TTemporary(const TTemporary&) = delete;
    TTemporary& operator=(const TTemporary&) = delete;

    // Creates `name` through `file` (owner read and write only) when no file
    // of that name exists. A taken name raises EInOutError naming the file,
    // and nothing is created.
    void Create(TUntypedFile& file, const std::string& name, bool wipe);
    bool Owned() const noexcept { return FOwned; }
    const std::string& Name() const noexcept { return FName; }
    // The file is gone, or has become the result: nothing is left to remove.
    void Forget() noexcept { FOwned = false; }

private:
    TUntypedFile* FFile = nullptr;
    std::string FName;
    bool FOwned = false;
    bool FWipe = false;
};

class TFileOperation {
public:
    explicit TFileOperation(TCryptLib& lib) : Lib(lib) {}
    // Closes every file of the operation, removes the temporary files that
    // are still owned, releases and clears the buffers and key words.
    ~TFileOperation();
    TFileOperation(const TFileOperation&) = delete;
    TFileOperation& operator=(const TFileOperation&) = delete;

    // FBuffer: the work buffer of the header and the body blocks.
    void AllocateBuffer();
    // Clears and releases FBuffer, FCheckBlock and the block transforms' tables.
    void ReleaseBuffers() noexcept;

    // The header and the block loop: reads FSource to its end in blocks of
    // BodyBlockSize, enciphers (Encode) or deciphers each block in FBuffer and
    // writes it to FTarget. `total` is the byte count that progress reports.
    void CopyBody(bool encode, std::uint64_t total);

    // The compression pass: compresses the source into TempPackName, from
    // which FSource then reads.
    void CompressionPass();
    // The expansion pass: expands the deciphered data in the temporary target
    // into TempPackName, which then holds the result (left open in PackTarget).
    void ExpansionPass();

    // Makes `result` (open, completely written, a temporary of this operation)
    // the file under FinalName: permission bits of the source, fsync, checked
    // close, a check that FinalName still names the file that it named at the
    // start, one atomic rename, fsync of the folder; with TerminateFiles, in
    // place, the old content is then overwritten through a handle kept open
    // across the rename.
    void Commit(TUntypedFile& result, TTemporary& temporary);

    TCryptLib& Lib;
    // What the source was when the operation opened it.
    TFileIdentity SourceId;
    // Separate names: what FinalName named at the start (nothing when absent).
    std::optional<TFileIdentity> OldTargetId;
    // The name that receives the result: the source in place, Outfile
    // otherwise, with a symbolic link resolved to the file that it points to.
    std::string FinalName;
    // Folder part of FinalName: every temporary file lies there, so that the
    // final rename never crosses a file system.
    std::string Folder;
    // The old file under FinalName, kept open across the final rename.
    TUntypedFile OldFile;
    TTemporary Target; // the temporary target, written through FTarget
    TTemporary Pack;   // TempPackName, written through PackTarget
};
