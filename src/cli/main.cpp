/*
 * Checks whether standard error is a terminal and how wide it is, then passes the standard streams
 * and both facts to RunCli and returns its result.
 */
#include "cli/Cli.h"

#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const bool errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    winsize size{};
    // The width is 0 when standard error is not a terminal or the size query fails.
    const unsigned columns =
        errIsTerminal && ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    const TCliStreams io{std::cin, std::cout, std::cerr, errIsTerminal, columns};
    return RunCli(argc, argv, io);
}
