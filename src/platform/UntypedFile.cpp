#include "platform/UntypedFile.h"

#include "platform/Exceptions.h"
#include "platform/FileFaults.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that is not open: the run-time library's own code 103.
constexpr int NotOpenCode = 103;
constexpr int AccessDeniedCode = 5;
constexpr int DiskFullCode = 101;

// Raises the injected fault, if the seam has one for this operation.
void CheckInjectedFault(const std::string& name) {
    if (const int e = InjectedFileFault(); e != 0) {
        RaiseErrno(e, name);
    }
}

// count records of recordSize bytes, as a byte count; raises when it does
// not fit (a negative count, or one beyond any file).
std::int64_t RecordBytes(std::int64_t count, std::uint32_t recordSize) {
    if (count < 0 || count > std::numeric_limits<std::int64_t>::max() / recordSize) {
        RaiseErrno(EINVAL, std::string());
    }
    return count * recordSize;
}

} // namespace

bool TFileIdentity::IsRegular() const {
    return S_ISREG(Mode);
}

TUntypedFile::~TUntypedFile() {
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
}

void TUntypedFile::Assign(const std::string& name) {
    FName = name;
}

void TUntypedFile::RequireOpen() const {
    if (FHandle < 0) {
        RaiseInOutError(NotOpenCode);
    }
}

void TUntypedFile::OpenWith(int flags, mode_t mode, std::uint32_t recordSize) {
    if (recordSize == 0) {
        throw Exception("Invalid record size 0");
    }
    if (FHandle >= 0) {
        // Reopening closes the previous file first, checked, as Close does.
        Close();
    }
    CheckInjectedFault(FName);
    // O_NONBLOCK keeps the open of a pipe or device from waiting for the
    // other side; it is cleared again once the file is known to be regular.
    int fd;
    do {
        fd = ::open(FName.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        RaiseErrno(errno, FName);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        RaiseErrno(e, FName);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseInOutError(AccessDeniedCode);
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
        const int e = errno;
        ::close(fd);
        RaiseErrno(e, FName);
    }
    FHandle = fd;
    FRecordSize = recordSize;
}

void TUntypedFile::Reset(std::uint32_t recordSize) {
    OpenWith(O_RDWR, 0, recordSize);
}

void TUntypedFile::Rewrite(std::uint32_t recordSize, mode_t mode) {
    // A non-regular file of that name is refused after the open; O_TRUNC
    // does nothing to a pipe or a device, so nothing has changed by then.
    OpenWith(O_RDWR | O_CREAT | O_TRUNC, mode, recordSize);
}

bool TUntypedFile::TryCreateNew(std::uint32_t recordSize) {
    if (recordSize == 0) {
        throw Exception("Invalid record size 0");
    }
    if (FHandle >= 0) {
        Close();
    }
    if (const int e = InjectedFileFault(); e != 0) {
        if (e == EEXIST) {
            return false;
        }
        RaiseErrno(e, FName);
    }
    // O_EXCL also refuses a dangling symbolic link, so the new file is always
    // one that this call made, in the place that the name says.
    int fd;
    do {
        fd = ::open(FName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) {
            return false;
        }
        RaiseErrno(errno, FName);
    }
    FHandle = fd;
    FRecordSize = recordSize;
    return true;
}

std::int64_t TUntypedFile::BlockRead(void* buffer, std::int64_t count) {
    RequireOpen();
    CheckInjectedFault(FName);
    const std::int64_t wanted = RecordBytes(count, FRecordSize);
    auto* p = static_cast<char*>(buffer);
    std::int64_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(FHandle, p + got, static_cast<std::size_t>(wanted - got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseErrno(errno, FName);
        }
        if (n == 0) {
            break; // end of file
        }
        got += n;
    }
    // A trailing partial record is not delivered: step back over it so that
    // the position stays on a record boundary.
    const std::int64_t partial = got % FRecordSize;
    if (partial != 0 && ::lseek(FHandle, -static_cast<off_t>(partial), SEEK_CUR) < 0) {
        RaiseErrno(errno, FName);
    }
    return got / FRecordSize;
}

std::int64_t TUntypedFile::BlockWrite(const void* buffer, std::int64_t count) {
    RequireOpen();
    CheckInjectedFault(FName);
    const std::int64_t wanted = RecordBytes(count, FRecordSize);
    const auto* p = static_cast<const char*>(buffer);
    std::int64_t put = 0;
    while (put < wanted) {
        const ssize_t n = ::write(FHandle, p + put, static_cast<std::size_t>(wanted - put));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseErrno(errno, FName);
        }
        if (n == 0) {
            // The system took nothing and named no error: the disk is full.
            RaiseInOutError(DiskFullCode);
        }
        put += n;
    }
    return count;
}

std::int64_t TUntypedFile::FileSize() {
    RequireOpen();
    CheckInjectedFault(FName);
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) {
        RaiseErrno(errno, FName);
    }
    return static_cast<std::int64_t>(st.st_size) / FRecordSize;
}

void TUntypedFile::Seek(std::int64_t record) {
    RequireOpen();
    CheckInjectedFault(FName);
    const std::int64_t offset = RecordBytes(record, FRecordSize);
    if (::lseek(FHandle, static_cast<off_t>(offset), SEEK_SET) < 0) {
        RaiseErrno(errno, FName);
    }
}

void TUntypedFile::Flush() {
    RequireOpen();
    CheckInjectedFault(FName);
    if (::fsync(FHandle) != 0) {
        RaiseErrno(errno, FName);
    }
}

void TUntypedFile::Close() {
    RequireOpen();
    const int fd = FHandle;
    FHandle = -1;
    // An injected fault still closes the descriptor, as a failing close does:
    // the error is reported, nothing stays open.
    if (const int e = InjectedFileFault(); e != 0) {
        ::close(fd);
        RaiseErrno(e, FName);
    }
    // Never retried: on Linux the descriptor is gone whatever close returns.
    // EINTR is reported too, since written data may not have reached the file.
    if (::close(fd) != 0) {
        RaiseErrno(errno, FName);
    }
}

void TUntypedFile::Erase() {
    CheckInjectedFault(FName);
    if (::unlink(FName.c_str()) != 0) {
        RaiseErrno(errno, FName);
    }
}

TFileIdentity IdentityFromStat(const struct stat& st) {
    TFileIdentity id;
    id.Device = st.st_dev;
    id.Inode = st.st_ino;
    id.Links = st.st_nlink;
    id.Mode = st.st_mode;
    id.Owner = st.st_uid;
    id.Group = st.st_gid;
    return id;
}

TFileIdentity TUntypedFile::Identity() {
    RequireOpen();
    CheckInjectedFault(FName);
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) {
        RaiseErrno(errno, FName);
    }
    return IdentityFromStat(st);
}

void TUntypedFile::CopyPermissionsFrom(const TFileIdentity& source) {
    RequireOpen();
    CheckInjectedFault(FName);
    // Owner first: a change of owner clears set-id bits, and a process that
    // may not give the file away keeps it as its own (that is no error; the
    // group alone may still be allowed).
    if (::fchown(FHandle, source.Owner, source.Group) != 0) {
        if (errno != EPERM) {
            RaiseErrno(errno, FName);
        }
        if (::fchown(FHandle, static_cast<uid_t>(-1), source.Group) != 0 && errno != EPERM) {
            RaiseErrno(errno, FName);
        }
    }
    // The read, write and execute bits only: set-user-ID and set-group-ID are
    // not handed on to a file that this program wrote.
    if (::fchmod(FHandle, source.Mode & 0777) != 0) {
        RaiseErrno(errno, FName);
    }
}
