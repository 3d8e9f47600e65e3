/*
 * Starts a program as a child with fork and execve, either on three pipes (TChild) or on a
 * pseudo-terminal (TTerminalChild), and gathers what it writes until its side closes. Both kinds
 * call setsid in the child and build argv before fork. An object is constructed, optionally
 * queried or typed into, and then Wait is called once to collect the output and reap the child. A
 * destructor that finds the child unreaped kills it with SIGKILL and reaps it, so no test leaves a
 * running program or a zombie behind.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// argv for execve, built before fork: the child may only make
// async-signal-safe calls.
std::vector<char*> MakeArgv(const std::string& program, const std::vector<std::string>& args)
{
    // The pointers refer into `program` and `args`, which must outlive the execve call; execve
    // requires the trailing null that ends the array.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

TChildResult Reap(pid_t pid)
{
    TChildResult result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            Fail("waitpid");
    }
    if (WIFEXITED(status))
        result.ExitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.TermSignal = WTERMSIG(status);
    return result;
}

void WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("write to child");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string TChildResult::Describe() const
{
    if (TermSignal != 0)
        return "killed by signal " + std::to_string(TermSignal);
    return "exit " + std::to_string(ExitStatus);
}

TChild::TChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
               bool keepInputOpen)
{
    int in[2], out[2], err[2];
    // O_CLOEXEC on every end keeps these pipes out of the program after execve and out of any
    // child started later; the copies dup2 makes on 0, 1 and 2 do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        Fail("pipe2");
    std::vector<char*> argv = MakeArgv(program, args);
    FPid = ::fork();
    if (FPid < 0)
        Fail("fork");
    // In the child, the pipe ends become standard input, output and error. Status 127 means execve
    // failed, and _exit avoids running the test process's copied destructors and flushing its
    // buffers.
    if (FPid == 0) {
        ::setsid();
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has already closed the child's ends, so the read ends report end of file once the
    // child and its descendants close theirs.
    FOut = out[0];
    FErr = err[0];
    // The inputs of these tests are a line or two, far below a pipe's buffer.
    WriteAll(in[1], input);
    if (keepInputOpen)
        FIn = in[1];
    else
        ::close(in[1]);
}

TChild::~TChild()
{
    if (!FReaped && FPid > 0) {
        ::kill(FPid, SIGKILL);
        Reap(FPid);
    }
    if (FIn >= 0)
        ::close(FIn);
    if (FOut >= 0)
        ::close(FOut);
    if (FErr >= 0)
        ::close(FErr);
}

bool TChild::Running() const
{
    if (FReaped)
        return false;
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by Wait.
    if (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    // With WNOHANG, si_pid stays 0 while the child has not ended; an error from waitid counts as
    // not running.
    return info.si_pid == 0;
}

TChildResult TChild::Wait(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool killed = false;
    std::string out, err;
    while (FOut >= 0 || FErr >= 0) {
        // poll ignores a descriptor already set to -1, so the loop only watches the pipes still
        // open.
        pollfd fds[2] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Until the deadline, the wait is the time left, never below 0. After the kill, it waits
        // with no limit for the pipes to close. Example: with the 5-minute default and 2 minutes
        // gone, poll waits 180000 ms.
        const int ready = ::poll(fds, 2, killed ? -1 : static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            Fail("poll");
        }
        // On timeout the child is killed once, and the loop keeps reading what is left until both
        // pipes close.
        if (ready == 0) {
            ::kill(FPid, SIGKILL);
            killed = true;
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? FOut : FErr;
            if (fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ::close(fd);
                fd = -1;
                continue;
            }
            (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (FIn >= 0) {
        ::close(FIn);
        FIn = -1;
    }
    TChildResult result = Reap(FPid);
    FReaped = true;
    result.Out = std::move(out);
    result.Err = std::move(err);
    return result;
}

TChildResult RunChild(const std::string& program, const std::vector<std::string>& args, const std::string& input)
{
    TChild child(program, args, input);
    return child.Wait();
}

TTerminalChild::TTerminalChild(const std::string& program, const std::vector<std::string>& args)
{
    // O_NOCTTY keeps the test process from taking the terminal as its own. grantpt and unlockpt
    // must succeed before the other side can be opened.
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
        Fail("posix_openpt");
    const char* slaveName = ::ptsname(FMaster);
    if (slaveName == nullptr)
        Fail("ptsname");
    const std::string slave = slaveName;
    std::vector<char*> argv = MakeArgv(program, args);
    FPid = ::fork();
    if (FPid < 0)
        Fail("fork");
    // After setsid, the child opens the terminal's other side and makes it its controlling
    // terminal, so keys such as Ctrl-C reach it as signals; status 126 means that open failed.
    if (FPid == 0) {
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0)
            ::_exit(126);
        ::ioctl(fd, TIOCSCTTY, 0);
        // A wide terminal, so that progress lines are not shortened.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 200;
        ::ioctl(fd, TIOCSWINSZ, &size);
        ::dup2(fd, STDIN_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO)
            ::close(fd);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
}

TTerminalChild::~TTerminalChild()
{
    if (FPid > 0) {
        ::kill(FPid, SIGKILL);
        Reap(FPid);
    }
    if (FMaster >= 0)
        ::close(FMaster);
}

bool TTerminalChild::ReadSome(int timeoutMs)
{
    pollfd fd{FMaster, POLLIN, 0};
    const int ready = ::poll(&fd, 1, timeoutMs);
    // A timeout or a poll error returns false without marking the terminal closed, so a later read
    // can still succeed.
    if (ready <= 0)
        return false;
    char buffer[4096];
    const ssize_t n = ::read(FMaster, buffer, sizeof buffer);
    // EIO: every handle on the terminal's other side is closed.
    if (n <= 0) {
        FClosed = true;
        return false;
    }
    FShown.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool TTerminalChild::WaitFor(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The search covers everything shown so far, so text that appeared before this call matches at
    // once.
    while (FShown.find(text) == std::string::npos) {
        if (FClosed)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (!ReadSome(static_cast<int>(left.count())) && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    return true;
}

void TTerminalChild::Type(const std::string& text)
{
    WriteAll(FMaster, text);
}

bool TTerminalChild::EchoOn() const
{
    // The two sides of a pseudo-terminal share one set of settings.
    termios settings{};
    if (::tcgetattr(FMaster, &settings) != 0)
        Fail("tcgetattr");
    return (settings.c_lflag & ECHO) != 0;
}

TChildResult TTerminalChild::Wait()
{
    // Read until the child's side is closed. A child that shows nothing for
    // a minute and does not end is stuck (waiting for input, say): it is
    // killed, and the result says so instead of the test hanging.
    while (!FClosed && ReadSome(60000)) {
    }
    // Up to 100 checks 100 ms apart, 10 seconds in all, give the child time to end on its own;
    // WNOWAIT leaves it to be reaped below.
    for (int i = 0; i < 100; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(FPid, SIGKILL); // no effect on a child that has ended and is not yet reaped
    TChildResult result = Reap(FPid);
    // FPid -1 tells the destructor there is nothing left to kill. FMaster stays open, so EchoOn
    // still works after Wait.
    FPid = -1;
    result.Out = FShown;
    return result;
}
