#pragma once
// Exceptions of the run-time layer. Every failure of the system is one of
// these: Exception for refused values and the program's own errors,
// EInOutError for file-system failures (with the code of the error table),
// EOutOfMemory for a failed allocation.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message);
    const std::string& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A failed file operation. ErrorCode is the code of the error table:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 103 for a file that is not open, any other errno e as "I/O error e".
class EInOutError : public Exception {
public:
    // The message that belongs to the code.
    explicit EInOutError(int code);
    // A message of the caller's own (one that names a file, say).
    EInOutError(int code, std::string message);
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};

// The message of the error table for an I/O error code.
std::string InOutErrorMessage(int code);

// Maps a system error (errno) met while working on the file `name` to the
// code of the error table. ENOENT is 2 when the name's folder exists and 3
// when it does not.
int InOutCodeFromErrno(int errnum, const std::string& name);
// The exception for a system error met while working on `name`: the code of
// InOutCodeFromErrno with the table's message for the errors that the table
// names, and "I/O error e" for every other errno e, even where e coincides
// with a code of the table (EIO is 5 but is no "File access denied").
EInOutError InOutErrorFromErrno(int errnum, const std::string& name);

[[noreturn]] void RaiseInOutError(int code);
// Throws InOutErrorFromErrno(errnum, name).
[[noreturn]] void RaiseErrno(int errnum, const std::string& name);
