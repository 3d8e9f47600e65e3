#pragma once
// Runs vorlint-cli as a child process, the way a user or a script does.
//
// Every child is started in a session of its own (setsid), so it has no
// controlling terminal unless the test gives it one: on a developer's
// machine it cannot reach the terminal the tests were started from, and the
// runs are the same there as in CI.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct TChildResult {
    int ExitStatus = -1; // the status, when the child exited
    int TermSignal = 0;  // the signal, when one killed it
    std::string Out;
    std::string Err;
    // "exit 2" or "killed by signal 9", for failure messages.
    std::string Describe() const;
};

// A child with pipes for standard input, output and error.
class TChild {
public:
    // `args` are the arguments after the program's name. `input` is written
    // to its standard input, which is then closed, unless `keepInputOpen`:
    // then the child waits for more until Wait closes it.
    TChild(const std::string& program, const std::vector<std::string>& args, const std::string& input,
           bool keepInputOpen = false);
    ~TChild();
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;

    pid_t Pid() const { return FPid; }
    // True while the child has not ended (it is not reaped).
    bool Running() const;
    // Collects the output until both pipes close, then reaps the child. A
    // child still running after `limit` is killed (the result then names
    // SIGKILL), so that a hanging program fails a test instead of hanging it.
    TChildResult Wait(std::chrono::milliseconds limit = std::chrono::minutes(5));

private:
    pid_t FPid = -1;
    int FIn = -1;
    int FOut = -1;
    int FErr = -1;
    bool FReaped = false;
};

// Runs the child to its end.
TChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {});

// A child whose controlling terminal, standard input, output and error are
// a pseudo-terminal that the test types into and reads from.
class TTerminalChild {
public:
    TTerminalChild(const std::string& program, const std::vector<std::string>& args);
    ~TTerminalChild();
    TTerminalChild(const TTerminalChild&) = delete;
    TTerminalChild& operator=(const TTerminalChild&) = delete;

    // Reads what the child shows until `text` is among it or the time is
    // up; true when it was seen.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Types on the terminal.
    void Type(const std::string& text);
    // Reads the rest of the screen output and reaps the child; Out holds all
    // that the terminal showed, Err is empty.
    TChildResult Wait();
    const std::string& Shown() const { return FShown; }
    // Whether the terminal echoes what is typed (a program that turned echo
    // off must turn it on again, also when it is interrupted).
    bool EchoOn() const;

private:
    bool ReadSome(int timeoutMs);

    pid_t FPid = -1;
    int FMaster = -1;
    bool FClosed = false;
    std::string FShown;
};
