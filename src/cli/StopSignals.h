#pragma once
// The signals that ask vorlint-cli to stop: Ctrl-C, termination, and the
// hang-up of the terminal or SSH session it runs in.

#include <csignal>

inline constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
