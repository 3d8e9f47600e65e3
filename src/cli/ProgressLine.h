#pragma once
// The progress line that vorlint-cli draws on standard error while a file is
// worked on: one line, redrawn in place with a carriage return.
//
//   report.pdf: compressing  42%  85.3 MB/s  0:12 left
//
// Speed and time left are those of the current phase, measured from its
// start. 1 MB is 10^6 bytes.

#include "cipher/CryptLib.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

// The phase as the progress line names it: "compressing", "encrypting",
// "decrypting", "expanding", "wiping".
const char* PhaseName(TCryptPhase phase) noexcept;

// One progress line, without carriage return or padding. `seconds` is the
// time since the phase started; speed and time left are shown as "--" until
// there is enough to estimate them from.
std::string FormatProgress(const std::string& name, TCryptPhase phase, std::uint64_t done,
                           std::uint64_t total, double seconds);

// Draws the line on a terminal. Disabled, it writes nothing at all, so that a
// log or a pipe never receives carriage returns.
class TProgressLine {
public:
    TProgressLine(std::ostream& out, bool enabled, unsigned columns);

    // A new file begins.
    void Start(const std::string& name);
    // Reports from the component; redraws at most a few times a second,
    // and at once when the phase changes or ends.
    void Update(TCryptPhase phase, std::uint64_t done, std::uint64_t total);
    // Erases the line, so that a message can take its place.
    void Clear();
    // Replaces the line by a closing one: "NAME: DONEWORD in 1.2 s".
    void Finish(const std::string& doneWord);

private:
    using TClock = std::chrono::steady_clock;
    void Draw(const std::string& text);

    std::ostream& FOut;
    bool FEnabled;
    unsigned FColumns;
    std::string FName;
    bool FDrawn = false;
    bool FHavePhase = false;
    TCryptPhase FPhase = TCryptPhase::Encrypting;
    TClock::time_point FFileStart;
    TClock::time_point FPhaseStart;
    TClock::time_point FLastDraw;
};
