// Opening the files of an operation, replacing a file safely, disposing of
// files and wiping them.

#include "cipher/FileOperation.h"
#include "cipher/Generator.h"

#include "cipher/PackPass.h"
#include "cipher/Wipe.h"
#include "platform/Exceptions.h"
#include "platform/Names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>

namespace {

constexpr int AccessDeniedCode = 5;
constexpr int InvalidFilenameCode = 3;

// Bytes moved by one write of a wipe: large writes keep wiping a big file
// about as fast as the disk can take it.
constexpr std::size_t WipeChunkSize = 256 * 1024;
static_assert(WipeChunkSize % WipeRecordSize == 0);

// The wipe record: a fixed pseudo-random pattern rather than zeros, so that a
// file system that compresses or leaves holes for zero blocks still has to
// write every byte of it.
constexpr std::array<std::uint8_t, WipeRecordSize> MakeWipeBlock() {
    std::array<std::uint8_t, WipeRecordSize> block{};
    std::uint32_t x = 0x9E3779B9U;
    for (auto& byte : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return block;
}
constexpr std::array<std::uint8_t, WipeRecordSize> TheWipeBlock = MakeWipeBlock();

[[noreturn]] void RaiseHardLinks(const std::string& name) {
    throw EInOutError(AccessDeniedCode,
                      "File has other hard links and cannot be replaced or wiped: " + name);
}

} // namespace

void RaiseChanged(const std::string& name) {
    throw EInOutError(AccessDeniedCode,
                      "File was changed by another program during the operation: " + name);
}

const std::uint8_t* WipeBlock() noexcept {
    return TheWipeBlock.data();
}

void WipeOpenFile(TUntypedFile& file, TCryptLib* sender) {
    const std::uint64_t total = WipedSize(static_cast<std::uint64_t>(file.FileSize()) * file.RecordSize());
    // The wipe buffer holds no secret; it is taken per wipe so that an idle
    // component holds nothing.
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[WipeChunkSize]);
    if (!chunk) {
        throw EOutOfMemory();
    }
    for (std::size_t i = 0; i < WipeChunkSize; i += WipeRecordSize) {
        std::copy(TheWipeBlock.begin(), TheWipeBlock.end(), chunk.get() + i);
    }
    const std::uint32_t record = file.RecordSize();
    file.Seek(0);
    std::uint64_t done = 0;
    while (done < total) {
        const std::uint64_t bytes = std::min<std::uint64_t>(WipeChunkSize, total - done);
        file.BlockWrite(chunk.get(), static_cast<std::int64_t>(bytes / record));
        done += bytes;
        if (sender != nullptr) {
            ReportProgress(*sender, TCryptPhase::Wiping, done, total);
        }
    }
    // The overwrite must reach the disk before the file's space is given back.
    file.Flush();
}

void CloseQuietly(TUntypedFile& file) noexcept {
    if (!file.IsOpen()) {
        return;
    }
    try {
        file.Close();
    } catch (...) {
        // The descriptor is released whatever close reports.
    }
}

void ReportProgress(TCryptLib& lib, TCryptPhase phase, std::uint64_t done, std::uint64_t total) {
    if (lib.OnProgress()) {
        lib.OnProgress()(&lib, phase, done, total);
    }
}

void CheckCancel(const TCryptLib& lib) {
    if (lib.CancelRequested()) {
        throw ECancelled();
    }
}

// --- TTemporary -------------------------------------------------------------

void TTemporary::Create(TUntypedFile& file, const std::string& name, bool wipe) {
    file.Assign(name);
    if (!file.TryCreateNew(1)) {
        throw EInOutError(EEXIST, "Temporary file name is taken by a file that is not ours: " + name);
    }
    FFile = &file;
    FName = name;
    FWipe = wipe;
    FOwned = true;
}

TTemporary::~TTemporary() {
    if (!FOwned) {
        return;
    }
    if (FFile != nullptr && FFile->Name() == FName) {
        CloseQuietly(*FFile);
    }
    if (FWipe) {
        try {
            TUntypedFile file;
            file.Assign(FName);
            file.Reset(1);
            WipeOpenFile(file, nullptr);
            file.Close();
        } catch (...) {
            // Removing the file still matters when its overwrite failed.
        }
    }
    try {
        EraseFile(FName);
    } catch (...) {
        // Nothing more can be done on a path that is already failing.
    }
}

// --- TFileOperation ---------------------------------------------------------

TFileOperation::~TFileOperation() {
    // Files first: a temporary file is overwritten and erased only once
    // nothing of this operation still has it open.
    CloseQuietly(Lib.FSource);
    CloseQuietly(Lib.FTarget);
    CloseQuietly(PackSource);
    CloseQuietly(PackTarget);
    CloseQuietly(OldFile);
    ReleaseBuffers();
    // The key words are derived from the password: they do not outlive the
    // operation that needed them.
    SecureZero(&Lib.FKeyA, sizeof Lib.FKeyA);
    SecureZero(&Lib.FKeyB, sizeof Lib.FKeyB);
    SecureZero(&Lib.FKeyC, sizeof Lib.FKeyC);
    // The generator can be stepped backwards from its last seed to FKeyA, the
    // first four password bytes: it is cleared as well. Every operation seeds
    // it afresh in MakeKeys, so nothing depends on what it holds in between.
    SecureZero(&GenSeed, sizeof GenSeed);
    // Pack and Target go after this body: they remove what is still owned.
}

void TFileOperation::AllocateBuffer() {
    ReleaseBlock(Lib.FBuffer, TCryptLib::WorkBufferSize);
    Lib.FBuffer = AllocateBlock(TCryptLib::WorkBufferSize);
}

void TFileOperation::ReleaseBuffers() noexcept {
    ReleaseBlock(Lib.FBuffer, TCryptLib::WorkBufferSize);
    ReleaseBlock(Lib.FCheckBlock, TCryptLib::CheckBlockSize);
    Lib.ReleaseBlockTables();
}

void TFileOperation::Commit(TUntypedFile& result, TTemporary& temporary) {
    // The result is complete and durable before anything else changes. A
    // failed fsync is final: the original stays, the temporary goes. The
    // mode is set first so that the fsync makes it durable together with
    // the data.
    result.CopyPermissionsFrom(SourceId);
    result.Flush();
    result.Close();

    // The kept handle: in place it is how the old content is reached after
    // the rename has taken its name away.
    if (Lib.FInPlace) {
        OldFile.Assign(FinalName);
        OldFile.Reset(1);
        const TFileIdentity now = OldFile.Identity();
        if (!now.SameFile(SourceId)) {
            RaiseChanged(FinalName);
        }
        if (now.Links > 1) {
            RaiseHardLinks(FinalName);
        }
    } else {
        const std::optional<TFileIdentity> now = IdentityOf(FinalName);
        const bool same = OldTargetId ? (now && now->SameFile(*OldTargetId)) : !now;
        if (!same) {
            RaiseChanged(FinalName);
        }
    }

    ReplaceFile(temporary.Name(), FinalName);
    temporary.Forget();
    // From here on the result is in place. A folder that cannot be flushed is
    // reported, but only after the old content has been wiped as asked.
    std::exception_ptr syncFailure;
    try {
        SyncFolder(Folder);
    } catch (...) {
        syncFailure = std::current_exception();
    }

    if (Lib.FInPlace && Lib.FTerminateFiles) {
        // The rename has already unlinked the old file: its name now shows the
        // result, and its content lives on only in the inode behind OldFile.
        // Overwriting it through that handle and flushing reaches the very
        // blocks that held it; closing the handle then gives the inode back
        // to the file system. That close is what erasing the file means here:
        // erasing it by name would remove the result instead.
        WipeOpenFile(OldFile, &Lib);
    }
    if (OldFile.IsOpen()) {
        OldFile.Close();
    }
    if (syncFailure) {
        std::rethrow_exception(syncFailure);
    }
}

// --- TCryptLib --------------------------------------------------------------

void TCryptLib::OpenFiles(TFileOperation& Op, bool AllowCompression) {
    FInPlace = FInfile == FOutfile;

    // The source is opened first: a missing or unsuitable file (a folder, a
    // device, a pipe, one that may not be written) stops the operation before
    // anything has been created.
    FSource.Assign(FInfile);
    FSource.Reset(1);
    Op.SourceId = FSource.Identity();

    std::optional<TFileIdentity> outId;
    if (!FInPlace) {
        if (FOutfile.empty()) {
            RaiseInOutError(InvalidFilenameCode);
        }
        outId = IdentityOf(FOutfile);
        // Two names of one file ("./a" and "a") are one file: working in place
        // is the only way not to destroy the source while reading it.
        if (outId && outId->SameFile(Op.SourceId)) {
            FInPlace = true;
        } else if (outId && !outId->IsRegular()) {
            RaiseInOutError(AccessDeniedCode);
        }
    }

    if (FInPlace) {
        // Replacing one name of a file with other hard links would leave the
        // plain content under the others; wiping it would destroy what they
        // show. Neither is acceptable, so the file is refused untouched.
        if (Op.SourceId.Links > 1) {
            RaiseHardLinks(FInfile);
        }
        // Through a symbolic link the operation works on the file it points
        // to and leaves the link as it is.
        Op.FinalName = IsSymbolicLink(FInfile) ? ResolvedName(FInfile) : FInfile;
        Op.Folder = ExtractFilePath(Op.FinalName);
        FOutfile = Op.Folder + TempTargetName;
    } else {
        Op.OldTargetId = outId;
        Op.FinalName = outId && IsSymbolicLink(FOutfile) ? ResolvedName(FOutfile) : FOutfile;
        Op.Folder = ExtractFilePath(Op.FinalName);
        if (outId) {
            // A target that may not be written is refused now, before the
            // work, as creating it over the old file would have been.
            Op.OldFile.Assign(Op.FinalName);
            Op.OldFile.Reset(1);
            Op.OldFile.Close();
        }
    }

    // The result's temporary file is made before the pass, so that a name
    // taken by someone else stops the operation before any work is done.
    Op.Target.Create(FTarget, Op.Folder + TempTargetName, FTerminateFiles);

    if (AllowCompression && FCompression) {
        FSource.Close();
        Op.CompressionPass();
        FSource.Assign(TempPackName);
        FSource.Reset(1);
    }
}

void TCryptLib::DisposeFile(const std::string& Name) {
    if (FTerminateFiles) {
        TerminateFile(Name);
    } else {
        EraseFile(Name);
    }
}

void TCryptLib::TerminateFile(const std::string& Name) {
    TUntypedFile file;
    file.Assign(Name);
    file.Reset(1);
    if (file.Identity().Links > 1) {
        RaiseHardLinks(Name);
    }
    WipeOpenFile(file, this);
    file.Close();
    EraseFile(Name);
}
