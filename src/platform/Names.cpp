#include "platform/Names.h"

#include "platform/Exceptions.h"
#include "platform/FileFaults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ENOENT in an operation on two names: "Invalid filename" when the new name's
// folder is missing, otherwise judged by the old name.
[[noreturn]] void RaiseForTwoNames(int errnum, const std::string& oldName, const std::string& newName) {
    if (errnum == ENOENT && InOutCodeFromErrno(errnum, newName) == 3) {
        RaiseErrno(errnum, newName);
    }
    RaiseErrno(errnum, oldName);
}

} // namespace

bool DeleteFile(const std::string& name) {
    if (InjectedFileFault() != 0) {
        return false;
    }
    return ::unlink(name.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    if (InjectedFileFault() != 0) {
        return false;
    }
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // The file system cannot rename without replacing. A hard link is made
    // only when the new name is free; the old name then goes. If it cannot,
    // the new link is taken back so that the rename has not happened.
    if (::link(oldName.c_str(), newName.c_str()) != 0) {
        return false;
    }
    if (::unlink(oldName.c_str()) != 0) {
        ::unlink(newName.c_str());
        return false;
    }
    return true;
}

bool FileExists(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    if (InjectedFileFault() != 0) {
        return false;
    }
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExtractFilePath(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

void ReplaceFile(const std::string& oldName, const std::string& newName) {
    if (const int e = InjectedFileFault(); e != 0) {
        RaiseForTwoNames(e, oldName, newName);
    }
    if (::rename(oldName.c_str(), newName.c_str()) != 0) {
        RaiseForTwoNames(errno, oldName, newName);
    }
}

void EraseFile(const std::string& name) {
    if (const int e = InjectedFileFault(); e != 0) {
        RaiseErrno(e, name);
    }
    if (::unlink(name.c_str()) != 0) {
        RaiseErrno(errno, name);
    }
}

void SyncFolder(const std::string& folder) {
    const std::string path = folder.empty() ? std::string(".") : folder;
    if (const int e = InjectedFileFault(); e != 0) {
        RaiseErrno(e, path);
    }
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        RaiseErrno(errno, path);
    }
    // EINVAL: the file system keeps no folder data to flush (it cannot sync
    // folders); the entries are then as durable as it can make them.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int e = errno;
        ::close(fd);
        RaiseErrno(e, path);
    }
    if (::close(fd) != 0) {
        RaiseErrno(errno, path);
    }
}

std::optional<TFileIdentity> IdentityOf(const std::string& name) {
    int e = InjectedFileFault();
    struct stat st {};
    if (e == 0 && ::stat(name.c_str(), &st) != 0) {
        e = errno;
    }
    if (e == ENOENT) {
        return std::nullopt;
    }
    if (e != 0) {
        RaiseErrno(e, name);
    }
    return IdentityFromStat(st);
}

bool IsSymbolicLink(const std::string& name) {
    if (InjectedFileFault() != 0) {
        return false;
    }
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string ResolvedName(const std::string& name) {
    if (const int e = InjectedFileFault(); e != 0) {
        RaiseErrno(e, name);
    }
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) {
        RaiseErrno(errno, name);
    }
    std::string result(resolved);
    std::free(resolved);
    return result;
}
