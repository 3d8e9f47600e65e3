#pragma once
// Unit-level state of the compression and expansion passes.
//
// The compression unit calls back through plain function pointers without a
// context argument, so the files that its callbacks read and write, and the
// component that receives progress, are one process-wide set. Only one pass
// may run at a time in the process; Encrypt and Decrypt hold a process-wide
// lock for their whole run, which guarantees it.
//
// Internal to the cipher component.

#include "cipher/CryptLib.h"
#include "platform/UntypedFile.h"

#include <cstdint>
#include <string>

// Input and output of the running pass (record size 1).
extern TUntypedFile PackSource;
extern TUntypedFile PackTarget;
// The output file of the last pass: the folder of the result followed by
// "___.~~-". Empty until the first pass of the process; unchanged by an
// operation that runs no pass.
extern std::string TempPackName;

// The read callback: up to IOBufSize bytes of PackSource; 0 at its end.
// Checks the cancel request and reports progress once per call.
std::int32_t ReadPackSource(std::uint8_t* Buffer);
// The write callback: all Count bytes to PackTarget ("Disk full" when the
// disk takes fewer). Checks the cancel request.
std::int32_t WritePackTarget(const std::uint8_t* Buffer, std::int32_t Count);
