#include "cli/PasswordInput.h"

#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sstream>
#include <termios.h>
#include <unistd.h>

std::string FirstLine(std::istream& in)
{
    std::string line;
    char c = 0;
    while (line.size() < MaxPasswordLine && in.get(c)) {
        if (c == '\n')
            break;
        line.push_back(c);
    }
    // "\r\n" line ends, and a file whose last line ends in a lone "\r".
    if (!line.empty() && line.back() == '\r' && (c == '\n' || !in))
        line.pop_back();
    return line;
}

std::string ReadPasswordFile(const std::string& path, std::istream& standardInput)
{
    if (path == "-")
        return FirstLine(standardInput);
    // Read with the platform's error mapping so that the message reads like
    // every other file error ("File not found", "File access denied").
    const auto fail = [&path](int errnum) {
        return Exception(path + ": " + InOutErrorFromErrno(errnum, path).Message());
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw fail(errno);
    // Enough for the longest line FirstLine takes and its line end.
    std::string head(MaxPasswordLine + 2, '\0');
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int errnum = errno;
            ::close(fd);
            throw fail(errnum);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    std::istringstream in(head);
    return FirstLine(in);
}

ENoTerminal::ENoTerminal()
    : Exception("no terminal to ask for the password; give it with --password-file PATH "
                "(\"-\" reads standard input)")
{
}

EPromptInterrupted::EPromptInterrupted() : Exception("interrupted") {}

namespace {

// Blocks a set of signals for its lifetime; `waitMask` receives the mask that
// was in force before, the one to wait with.
class TBlockedSignals {
public:
    TBlockedSignals(const sigset_t& signals, sigset_t& waitMask)
    {
        ::pthread_sigmask(SIG_BLOCK, &signals, &FSaved);
        waitMask = FSaved;
    }
    ~TBlockedSignals() { ::pthread_sigmask(SIG_SETMASK, &FSaved, nullptr); }
    TBlockedSignals(const TBlockedSignals&) = delete;
    TBlockedSignals& operator=(const TBlockedSignals&) = delete;

private:
    sigset_t FSaved{};
};

// Owns the terminal's descriptor and puts its settings back when it goes.
class TTerminal {
public:
    TTerminal()
    {
        FHandle = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FHandle < 0)
            throw ENoTerminal();
    }
    ~TTerminal()
    {
        if (FEchoOff)
            ::tcsetattr(FHandle, TCSAFLUSH, &FSaved);
        ::close(FHandle);
    }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    void Write(const std::string& text) const
    {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(FHandle, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // a prompt that cannot be shown is no reason to stop
            done += static_cast<std::size_t>(n);
        }
    }

    void EchoOff()
    {
        if (::tcgetattr(FHandle, &FSaved) != 0)
            throw ENoTerminal();
        termios quiet = FSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        if (::tcsetattr(FHandle, TCSAFLUSH, &quiet) != 0)
            throw ENoTerminal();
        FEchoOff = true;
    }

    // One line, without its line end; end of input ends it too.
    //
    // The stop signals are blocked except while ppoll waits, which unblocks
    // them in the same step: a signal that arrives just before the wait
    // still ends it. With a plain read() a Ctrl-C between the check of
    // `stopRequested` and the read would be lost, and the prompt would wait on.
    std::string ReadLine(const std::function<bool()>& stopRequested) const
    {
        sigset_t stopSet, waitMask;
        sigemptyset(&stopSet);
        for (int signal : StopSignals)
            sigaddset(&stopSet, signal);
        TBlockedSignals blocked(stopSet, waitMask);
        std::string line;
        for (;;) {
            if (stopRequested())
                throw EPromptInterrupted();
            pollfd ready{FHandle, POLLIN, 0};
            if (::ppoll(&ready, 1, nullptr, &waitMask) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            char c = 0;
            const ssize_t n = ::read(FHandle, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                break;
            if (line.size() < MaxPasswordLine)
                line.push_back(c);
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    int FHandle = -1;
    termios FSaved{};
    bool FEchoOff = false;
};

} // namespace

std::string AskPasswordOnTerminal(const std::string& prompt, const std::function<bool()>& stopRequested)
{
    TTerminal terminal;
    terminal.EchoOff();
    terminal.Write(prompt);
    std::string line;
    try {
        line = terminal.ReadLine(stopRequested);
    } catch (...) {
        terminal.Write("\n");
        throw;
    }
    // The Enter that ended the line was not echoed: move to the next line.
    terminal.Write("\n");
    return line;
}
