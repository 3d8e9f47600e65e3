#pragma once
// A seam for tests: makes one chosen file operation of the platform layer
// fail with a chosen system error, as if the system had reported it.
//
// Every operation of TUntypedFile and of Names.h that asks the system for
// something counts as one file operation. After FailFileOperation(k, e) the
// k-th such operation (1-based) fails with errno e and every other one runs
// normally. Process-wide; tests only.

void FailFileOperation(long k, int errnum);
// Ends fault injection and resets the count.
void ClearFileFaults();
// File operations counted since the last FailFileOperation or ClearFileFaults.
long FileOperationCount();

// Called by the platform layer before each operation: 0, or the errno to
// report instead of running it.
int InjectedFileFault();
