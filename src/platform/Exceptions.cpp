#include "platform/Exceptions.h"

#include "platform/Names.h"

#include <cerrno>
#include <sys/stat.h>
#include <utility>

Exception::Exception(std::string message) : FMessage(std::move(message)) {}

EInOutError::EInOutError(int code) : Exception(InOutErrorMessage(code)), FErrorCode(code) {}

EInOutError::EInOutError(int code, std::string message) : Exception(std::move(message)), FErrorCode(code) {}

EOutOfMemory::EOutOfMemory() : Exception("Out of memory") {}

std::string InOutErrorMessage(int code) {
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

namespace {

// True when the folder that would hold `name` exists. An empty folder part
// means the current folder, which exists while we run in it.
bool FolderOfNameExists(const std::string& name) {
    const std::string folder = ExtractFilePath(name);
    if (folder.empty()) {
        return true;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The table's code for the system errors that it names; 0 for every other one.
int TabulatedCode(int errnum, const std::string& name) {
    switch (errnum) {
    case ENOENT: return FolderOfNameExists(name) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return 5;
    case ENOSPC:
    case EDQUOT: return 101;
    default: return 0;
    }
}

} // namespace

int InOutCodeFromErrno(int errnum, const std::string& name) {
    const int code = TabulatedCode(errnum, name);
    return code != 0 ? code : errnum;
}

EInOutError InOutErrorFromErrno(int errnum, const std::string& name) {
    const int code = TabulatedCode(errnum, name);
    if (code != 0) {
        return EInOutError(code);
    }
    // Any other system error keeps its own number. Some of those numbers
    // coincide with codes of the table (EIO is 5, EINTR is 4), so the message
    // is always the generic one: a failing disk must not read as
    // "File access denied".
    return EInOutError(errnum, "I/O error " + std::to_string(errnum));
}

void RaiseInOutError(int code) {
    throw EInOutError(code);
}

void RaiseErrno(int errnum, const std::string& name) {
    throw InOutErrorFromErrno(errnum, name);
}
