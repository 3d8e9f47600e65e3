#pragma once
// vorlint-cli: encrypts or decrypts files in place from the command line,
// with the same component and the same settings as the window, so that a
// file made by one opens in the other.
//
// RunCli is the whole program behind main(): it parses the arguments, gets
// the password, drives one TCryptLib over every FILE and returns the exit
// status (ExitStatus.h). It installs handlers for SIGINT, SIGTERM and SIGHUP
// for its duration; each of them asks the component to stop the file it is
// working on, which then stays exactly as it was.

#include <istream>
#include <ostream>

struct TCliStreams {
    std::istream& In;          // standard input, for --password-file -
    std::ostream& Out;         // help and version
    std::ostream& Err;         // messages and the progress line
    bool ErrIsTerminal;        // the progress line is drawn only on a terminal
    unsigned TerminalColumns;  // its width (0: unknown)
};

int RunCli(int argc, const char* const* argv, const TCliStreams& io);
