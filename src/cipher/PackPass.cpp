// The compression pass before encryption and the expansion pass after
// decryption, with the two callbacks through which the compression unit reads
// and writes the pass files.

#include "cipher/PackPass.h"

#include "cipher/FileOperation.h"
#include "lzh/LZH.h"
#include "platform/Exceptions.h"

TUntypedFile PackSource;
TUntypedFile PackTarget;
std::string TempPackName;

namespace {

// The component that the running pass reports to, and what it reports. Set
// for the length of one pass; the callbacks have no other way to reach it.
TCryptLib* PassOwner = nullptr;
TCryptPhase PassPhase = TCryptPhase::Compressing;
std::uint64_t PassDone = 0;
std::uint64_t PassTotal = 0;

// Runs the compression unit over PackSource into PackTarget, both open. The
// unit's buffers are released however the run ends, so that a failed pass
// leaves nothing allocated and no plain data in memory that is still held.
void RunPass(TCryptLib& owner, TCryptPhase phase, bool compress) {
    struct TPassEnd {
        ~TPassEnd() {
            LZHDone();
            PassOwner = nullptr;
        }
    } passEnd;
    PassOwner = &owner;
    PassPhase = phase;
    PassDone = 0;
    PassTotal = static_cast<std::uint64_t>(PackSource.FileSize());
    if (!LZHInit()) {
        throw Exception("TCryptLib: LZH init error");
    }
    if (compress) {
        LZHEncode(ReadPackSource, WritePackTarget);
    } else {
        LZHDecode(ReadPackSource, WritePackTarget);
    }
}

} // namespace

std::int32_t ReadPackSource(std::uint8_t* Buffer) {
    if (PassOwner != nullptr) {
        CheckCancel(*PassOwner);
    }
    // One read fills the compression unit's whole input buffer.
    const auto got = static_cast<std::int32_t>(PackSource.BlockRead(Buffer, IOBufSize));
    if (PassOwner != nullptr && got > 0) {
        PassDone += static_cast<std::uint64_t>(got);
        ReportProgress(*PassOwner, PassPhase, PassDone, PassTotal);
    }
    return got;
}

std::int32_t WritePackTarget(const std::uint8_t* Buffer, std::int32_t Count) {
    if (PassOwner != nullptr) {
        CheckCancel(*PassOwner);
    }
    if (Count > 0) {
        PackTarget.BlockWrite(Buffer, Count);
    }
    return Count;
}

void TFileOperation::CompressionPass() {
    TempPackName = Folder + TempPackBaseName;
    PackSource.Assign(Lib.FInfile);
    PackSource.Reset(1);
    // The name is opened a second time: it must still be the file that was
    // checked when the operation began.
    if (!PackSource.Identity().SameFile(SourceId)) {
        RaiseChanged(Lib.FInfile);
    }
    Pack.Create(PackTarget, TempPackName, Lib.FTerminateFiles);
    RunPass(Lib, TCryptPhase::Compressing, true);
    PackSource.Close();
    PackTarget.Close();
    // With separate names Infile names the compressed data from here on, also
    // after the operation; in place it keeps naming the source, which is
    // replaced only at the very end.
    if (!Lib.FInPlace) {
        Lib.FInfile = TempPackName;
    }
}

void TFileOperation::ExpansionPass() {
    PackSource.Assign(Target.Name());
    PackSource.Reset(1);
    TempPackName = Folder + TempPackBaseName;
    Pack.Create(PackTarget, TempPackName, Lib.FTerminateFiles);
    RunPass(Lib, TCryptPhase::Expanding, false);
    PackSource.Close();
}
