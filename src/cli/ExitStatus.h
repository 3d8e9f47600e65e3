#pragma once
// The exit status of vorlint-cli and how the outcomes of several files
// combine into one.

// The values are what scripts see. With several files every file is tried
// and the worst outcome wins, in this order (worst first): Cancelled, Usage,
// Failed, WrongPassword, Done. A wrong password is the mildest failure: the
// status says "wrong password" only when nothing else went wrong, so a script
// that retries with another password never hides a real error.
enum class TExitStatus : int {
    Done = 0,
    Failed = 1,
    Usage = 2,
    WrongPassword = 3,
    Cancelled = 130, // 128 + SIGINT, what a shell reports for an interrupted program
};

// The worse of two outcomes.
TExitStatus WorseStatus(TExitStatus a, TExitStatus b) noexcept;
