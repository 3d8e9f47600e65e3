#pragma once
// Where vorlint-cli gets its password: the first line of a file (or of
// standard input), or the terminal with echo turned off. A password is never
// taken from the command line, where other users could read it in the
// process list and it would land in the shell's history.

#include "platform/Exceptions.h"

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

// The password bytes as typed (UTF-8); they are converted to Windows-1251
// before they reach the cipher.

// The largest first line that FirstLine reads; the cipher takes at most 12
// characters, so anything near this size is refused as too long anyway.
constexpr std::size_t MaxPasswordLine = 64 * 1024;

// The first line of a stream without its line end: "\n", "\r\n", or a lone
// "\r" just before the end of the stream. A stream without a line end gives
// all of it; an empty stream gives the empty string. Reads at most
// MaxPasswordLine bytes.
std::string FirstLine(std::istream& in);

// The password from --password-file: the first line of the file at `path`,
// or of `standardInput` when `path` is "-". A file that cannot be read
// raises Exception with "PATH: MESSAGE" (the error table's message).
std::string ReadPasswordFile(const std::string& path, std::istream& standardInput);

// No terminal could be opened to ask for the password.
class ENoTerminal : public Exception {
public:
    ENoTerminal();
};

// A signal asked the program to stop while it waited for the password.
class EPromptInterrupted : public Exception {
public:
    EPromptInterrupted();
};

// Asks for a password on the controlling terminal (/dev/tty), with echo off,
// and returns the line typed. The terminal's settings are restored on every
// path out. While it waits, a stop signal (StopSignals.h) ends the wait with
// EPromptInterrupted when `stopRequested` then returns true; the signal's
// handler is what makes it true.
std::string AskPasswordOnTerminal(const std::string& prompt, const std::function<bool()>& stopRequested);
