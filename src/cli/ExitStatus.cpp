/*
 * Ranks outcomes by severity rather than by their exit codes, so WorseStatus keeps the worse of
 * two.
 */
#include "cli/ExitStatus.h"

namespace {

int Severity(TExitStatus s) noexcept
{
    switch (s) {
    case TExitStatus::Done: return 0;
    case TExitStatus::WrongPassword: return 1;
    case TExitStatus::Failed: return 2;
    case TExitStatus::Usage: return 3;
    case TExitStatus::Cancelled: return 4;
    }
    return 2; // not reached: every enumerator is handled above
}

} // namespace

TExitStatus WorseStatus(TExitStatus a, TExitStatus b) noexcept
{
    // On a tie the first argument wins.
    return Severity(b) > Severity(a) ? b : a;
}
