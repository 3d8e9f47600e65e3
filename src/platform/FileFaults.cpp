#include "platform/FileFaults.h"

#include <atomic>

namespace {

// Operations may run on a worker thread (the window's), so the seam's state
// is atomic. FailAt 0 means no fault is armed.
std::atomic<long> FailAt{0};
std::atomic<int> FailErrno{0};
std::atomic<long> Count{0};

} // namespace

void FailFileOperation(long k, int errnum) {
    FailAt.store(0);
    Count.store(0);
    FailErrno.store(errnum);
    FailAt.store(k);
}

void ClearFileFaults() {
    FailAt.store(0);
    FailErrno.store(0);
    Count.store(0);
}

long FileOperationCount() {
    return Count.load();
}

int InjectedFileFault() {
    const long n = Count.fetch_add(1) + 1;
    const long at = FailAt.load();
    return at != 0 && n == at ? FailErrno.load() : 0;
}
