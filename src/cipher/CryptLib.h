#pragma once
// TCryptLib: encrypts one file into another, or back, with a password.
//
// A host sets Infile, Outfile and Password (and, if it wishes, the other
// properties) and calls Encrypt or Decrypt. Infile equal to Outfile (the
// same string, or two names of the same file) works in place: the result
// replaces the file under its own name in one atomic rename, and until that
// rename the file keeps its old content. A wrong password is no exception:
// Decrypt leaves the file as it was and calls OnBadPassword.
//
// The encrypted file is an 8-byte enciphered header (check value and a random
// value) followed by the enciphered payload, the file itself or, with
// Compression set, its LZH stream. Files open in another build only when it
// uses the same AddKey and MultKey.
//
// Failures are exceptions: EInOutError for the file system, EOutOfMemory,
// Exception for refused property values and "TCryptLib: LZH init error",
// ECancelled after RequestCancel. After any of them the source is exactly as
// it was and no temporary file remains.
//
// One operation at a time per process: the generator and the compression unit
// are process-wide. A call from another thread while one runs waits for it to
// end; a call from an event handler of the running operation raises
// "TCryptLib: an operation is already running". OnBadPassword runs after the
// operation has ended and may start the next one.

#include "platform/Component.h"
#include "platform/Exceptions.h"
#include "platform/UntypedFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class TCryptLib;
class TFileOperation;

// What a running operation is doing; reported through OnProgress.
enum class TCryptPhase { Compressing, Encrypting, Decrypting, Expanding, Wiping };

// Called on the operation's thread at most once per block: the phase, the
// bytes of that phase done so far and its total.
using TProgressEvent =
    std::function<void(TCryptLib* Sender, TCryptPhase Phase, std::uint64_t Done, std::uint64_t Total)>;

// An operation that stopped because RequestCancel was called.
class ECancelled : public Exception {
public:
    ECancelled();
};

class TCryptLib : public TComponent {
public:
    explicit TCryptLib(TComponent* AOwner);
    ~TCryptLib() override;

    // Published properties.
    const std::string& Infile() const noexcept { return FInfile; }
    void SetInfile(const std::string& Value) { FInfile = Value; }
    const std::string& Outfile() const noexcept { return FOutfile; }
    void SetOutfile(const std::string& Value) { FOutfile = Value; }
    // Password bytes (Windows-1251 for the window and the command line), at
    // most 12. A longer value empties Password and raises
    // "TCryptLib.Password is too long".
    const std::string& Password() const noexcept { return FPassword; }
    void SetPassword(const std::string& Value);
    bool Compression() const noexcept { return FCompression; }
    void SetCompression(bool Value) noexcept { FCompression = Value; }
    // 0 and 2147483647 are refused: the key becomes 1 and
    // "TCryptLib.AddKey is too big" / "TCryptLib.MultKey is too big" is raised.
    std::int32_t AddKey() const noexcept { return FAddKey; }
    void SetAddKey(std::int32_t Value);
    std::int32_t MultKey() const noexcept { return FMultKey; }
    void SetMultKey(std::int32_t Value);
    bool TerminateFiles() const noexcept { return FTerminateFiles; }
    void SetTerminateFiles(bool Value) noexcept { FTerminateFiles = Value; }
    const TNotifyEvent& OnBadPassword() const noexcept { return FOnBadPassword; }
    void SetOnBadPassword(TNotifyEvent Value) { FOnBadPassword = std::move(Value); }

    // Progress and cancel (beyond the classic component).
    const TProgressEvent& OnProgress() const noexcept { return FOnProgress; }
    void SetOnProgress(TProgressEvent Value) { FOnProgress = std::move(Value); }
    // Asks the running operation to stop; callable from any thread and from a
    // signal handler. The request stays until ClearCancel.
    void RequestCancel() noexcept { FCancelRequested.store(true, std::memory_order_relaxed); }
    void ClearCancel() noexcept { FCancelRequested.store(false, std::memory_order_relaxed); }
    bool CancelRequested() const noexcept { return FCancelRequested.load(std::memory_order_relaxed); }

    void Encrypt();
    void Decrypt();

private:
    // Tests reach the internal operations through this accessor.
    friend struct TCryptLibTestAccess;

    // Key setup: key words, check block, FSalt and the generator's seed.
    void MakeKeys();
    // Enciphers Length bytes of Buffer in place.
    void EncodeBlock(std::uint8_t* Buffer, std::int32_t Length);
    // Deciphers the first Length bytes of FBuffer in place.
    void DecodeBlock(std::int32_t Length);
    // The files of one running operation (cipher/FileOperation.h).
    friend class TFileOperation;
    // Decides whether the operation works in place, checks the files, creates
    // the temporary target, runs the compression pass when allowed and
    // Compression is set, and opens FSource and FTarget.
    void OpenFiles(TFileOperation& Op, bool AllowCompression);
    // Overwrites a file and erases it.
    void TerminateFile(const std::string& Name);
    // Wipes (TerminateFiles set) or deletes a file.
    void DisposeFile(const std::string& Name);
    // Clears and frees FSwapTable. The block transforms make it on their
    // first call and keep it for the next ones (its content is never used
    // across calls); an operation releases it at its end.
    void ReleaseBlockTables() noexcept;

    // Sizes of the raw blocks, which come from AllocateBlock and go back
    // through ReleaseBlock (cipher/Wipe.h) so that they are freed cleared.
    static constexpr std::size_t WorkBufferSize = 32768; // FBuffer
    static constexpr std::size_t CheckBlockSize = 16;    // FCheckBlock
    // The longest block that EncodeBlock and DecodeBlock take.
    static constexpr std::int32_t MaxBlockLength = 32768;

    std::string FInfile;
    std::string FOutfile;
    std::uint32_t FKeyA = 0;
    std::uint32_t FKeyC = 0;
    std::uint32_t FKeyB = 0;
    std::string FPassword;
    TUntypedFile FSource;
    TUntypedFile FTarget;
    std::uint8_t* FBuffer = nullptr;
    std::uint8_t* FCheckBlock = nullptr;
    std::uint16_t* FSwapTable = nullptr;
    std::int32_t FBytesRead = 0;
    std::int32_t FBytesWritten = 0;
    std::uint32_t FSalt = 0;
    std::int32_t FMultKey = 0;
    std::int32_t FAddKey = 0;
    bool FInPlace = false;
    bool FCompression = false;
    bool FTerminateFiles = false;
    TNotifyEvent FOnBadPassword;

    TProgressEvent FOnProgress;
    std::atomic<bool> FCancelRequested{false};
};
