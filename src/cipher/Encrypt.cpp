// Encrypt and Decrypt: the encrypted file format and the block loop.
//
// An encrypted file is an 8-byte header followed by the payload, both
// enciphered as one continuous stream after MakeKeys:
//   check value  4 bytes, little-endian: BlockCRC32 of the enciphered check
//                block XOR the salt XOR the payload length (mod 2^32)
//   salt         4 bytes, little-endian: the random value of MakeKeys
//   payload      the file itself, or its LZH stream with Compression set
// The header is enciphered as one block of 8 bytes, the payload in blocks of
// 32768 bytes (the last one shorter). The check value lets Decrypt recognise
// a wrong password, or a file cut short or lengthened, before it writes
// anything that it keeps.

#include "cipher/CryptLib.h"

#include "cipher/FileOperation.h"
#include "cipher/PackPass.h"
#include "lzh/BlockCRC32.h"
#include "platform/Exceptions.h"

#include <cstring>
#include <mutex>

namespace {

constexpr int DiskFullCode = 101;
constexpr std::int32_t HeaderSize = 8;
constexpr std::int32_t CheckBlockLength = 16;

// The generator's seed, the compression unit and the pass files are
// process-wide: one operation runs at a time in the process. Another thread
// that starts one meanwhile waits for the running one to end; an event
// handler that starts one on the operation's own thread is refused, since
// waiting would never end and running would corrupt the running operation.
std::mutex OperationMutex;
thread_local bool InsideOperation = false;

class TOperationLock {
public:
    TOperationLock() {
        if (InsideOperation) {
            throw Exception("TCryptLib: an operation is already running");
        }
        OperationMutex.lock();
        InsideOperation = true;
    }
    ~TOperationLock() {
        InsideOperation = false;
        OperationMutex.unlock();
    }
    TOperationLock(const TOperationLock&) = delete;
    TOperationLock& operator=(const TOperationLock&) = delete;
};

void StoreLE(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t LoadLE(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

} // namespace

void TFileOperation::CopyBody(bool encode, std::uint64_t total) {
    const TCryptPhase phase = encode ? TCryptPhase::Encrypting : TCryptPhase::Decrypting;
    std::uint64_t done = 0;
    do {
        CheckCancel(Lib);
        Lib.FBytesRead = static_cast<std::int32_t>(Lib.FSource.BlockRead(Lib.FBuffer, BodyBlockSize));
        // The call with length 0 after the last block consumes nothing; it is
        // made so that both directions make the same sequence of calls.
        if (encode) {
            Lib.EncodeBlock(Lib.FBuffer, Lib.FBytesRead);
        } else {
            Lib.DecodeBlock(Lib.FBytesRead);
        }
        Lib.FBytesWritten = 0;
        if (Lib.FBytesRead > 0) {
            Lib.FBytesWritten = static_cast<std::int32_t>(Lib.FTarget.BlockWrite(Lib.FBuffer, Lib.FBytesRead));
        }
        // A copy that came out short is never passed off as complete.
        if (Lib.FBytesWritten != Lib.FBytesRead) {
            RaiseInOutError(DiskFullCode);
        }
        if (Lib.FBytesRead > 0) {
            done += static_cast<std::uint64_t>(Lib.FBytesRead);
            ReportProgress(Lib, phase, done, total);
        }
    } while (Lib.FBytesRead != 0);
}

void TCryptLib::Encrypt() {
    TOperationLock lock;
    TFileOperation op(*this);

    OpenFiles(op, true);
    op.AllocateBuffer();
    MakeKeys();
    const auto n = static_cast<std::uint64_t>(FSource.FileSize());

    EncodeBlock(FCheckBlock, CheckBlockLength);
    // The length enters the check value modulo 2^32.
    const std::uint32_t check = BlockCRC32(FCheckBlock, CheckBlockLength - 1) ^ FSalt ^ static_cast<std::uint32_t>(n);
    StoreLE(FBuffer, check);
    StoreLE(FBuffer + 4, FSalt);
    EncodeBlock(FBuffer, HeaderSize);
    for (std::int32_t i = 0; i < HeaderSize; ++i) {
        FBytesWritten = static_cast<std::int32_t>(FTarget.BlockWrite(FBuffer + i, 1));
    }

    op.CopyBody(true, n);
    op.ReleaseBuffers();
    FSource.Close();

    // The compressed data is plain data too: it goes before the result takes
    // its name, so that a failure to remove it still leaves the old state.
    if (op.Pack.Owned()) {
        DisposeFile(op.Pack.Name());
        op.Pack.Forget();
    }
    op.Commit(FTarget, op.Target);
}

void TCryptLib::Decrypt() {
    bool badPassword = false;
    {
        TOperationLock lock;
        TFileOperation op(*this);

        OpenFiles(op, false);
        op.AllocateBuffer();
        MakeKeys();
        EncodeBlock(FCheckBlock, CheckBlockLength);
        const std::int64_t s = FSource.FileSize() - HeaderSize;

        // A file shorter than the header delivers fewer than 8 bytes: the
        // missing ones read as zero, never as whatever the buffer held.
        std::memset(FBuffer, 0, HeaderSize);
        for (std::int32_t i = 0; i < HeaderSize; ++i) {
            FBytesRead = static_cast<std::int32_t>(FSource.BlockRead(FBuffer + i, 1));
        }
        DecodeBlock(HeaderSize);
        const std::uint32_t stored = LoadLE(FBuffer);
        FSalt = LoadLE(FBuffer + 4);
        const std::uint32_t expected =
            BlockCRC32(FCheckBlock, CheckBlockLength - 1) ^ FSalt ^ static_cast<std::uint32_t>(s);

        if (expected == stored) {
            op.CopyBody(false, static_cast<std::uint64_t>(s));
            op.ReleaseBuffers();
            FSource.Close();
            if (FCompression) {
                // The deciphered data is only the compressed stream: it is
                // expanded into the second temporary file, which becomes the
                // result, and is disposed of before that file takes its name.
                FTarget.Close();
                op.ExpansionPass();
                DisposeFile(op.Target.Name());
                op.Target.Forget();
                op.Commit(PackTarget, op.Pack);
            } else {
                op.Commit(FTarget, op.Target);
            }
        } else {
            // Nothing but the temporary target was written; the source, and
            // an existing Outfile, stay as they are.
            op.ReleaseBuffers();
            FSource.Close();
            FTarget.Close();
            DisposeFile(op.Target.Name());
            op.Target.Forget();
            badPassword = true;
        }
    }
    // The handler runs with every file closed and the process lock released,
    // so that it may start the next operation itself.
    if (badPassword && FOnBadPassword) {
        FOnBadPassword(this);
    }
}
