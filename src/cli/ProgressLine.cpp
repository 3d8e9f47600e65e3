/*
 * Turns the component's progress reports into one status line per file, redrawn in place on a
 * terminal. Start records the name and start time; Update throttles redraws and restarts the speed
 * clock when the phase changes; FormatProgress builds the text, and Draw overwrites the line.
 * Clear wipes an unfinished line before an error message, and Finish replaces it with the total
 * time and ends it.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

const char* PhaseName(TCryptPhase phase) noexcept
{
    switch (phase) {
    case TCryptPhase::Compressing: return "compressing";
    case TCryptPhase::Encrypting: return "encrypting";
    case TCryptPhase::Decrypting: return "decrypting";
    case TCryptPhase::Expanding: return "expanding";
    case TCryptPhase::Wiping: return "wiping";
    }
    return "working";
}

namespace {

// Below this much time or work an estimate of speed is noise.
constexpr double MinSeconds = 0.2;

std::string Printf(const char* format, auto... args)
{
    char text[128];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

std::string FormatProgress(const std::string& name, TCryptPhase phase, std::uint64_t done,
                           std::uint64_t total, double seconds)
{
    // Clamping keeps the percentage at most 100 and keeps total - done from wrapping; done 50 of
    // 200 gives 25%, and a total of 0 shows 100%.
    if (done > total)
        done = total;
    // Whole per cent, rounded down, so that 100% means finished.
    const unsigned percent =
        total == 0 ? 100u : static_cast<unsigned>(static_cast<long double>(done) * 100 / total);
    std::string line = name + ": " + PhaseName(phase) + Printf(" %3u%%", percent);
    // A short phase or no bytes yet shows placeholders, which also avoids dividing by a zero
    // speed.
    if (seconds < MinSeconds || done == 0) {
        line += "    --.- MB/s  --:-- left";
        return line;
    }
    const double bytesPerSecond = static_cast<double>(done) / seconds;
    line += Printf("  %6.1f MB/s", bytesPerSecond / 1e6);
    // Example: 30 MB done in 3 s is 10 MB/s, so the 70 MB left of 100 take 7 s, shown as 0:07.
    const double left = static_cast<double>(total - done) / bytesPerSecond;
    const auto leftSeconds = static_cast<unsigned long long>(left + 0.5);
    if (leftSeconds >= 3600)
        line += Printf("  %llu:%02llu:%02llu left", leftSeconds / 3600, leftSeconds / 60 % 60, leftSeconds % 60);
    else
        line += Printf("  %llu:%02llu left", leftSeconds / 60, leftSeconds % 60);
    return line;
}

// Widths below 20, including 0 for unknown, fall back to 80.
TProgressLine::TProgressLine(std::ostream& out, bool enabled, unsigned columns)
    : FOut(out), FEnabled(enabled), FColumns(columns < 20 ? 80 : columns)
{
}

void TProgressLine::Start(const std::string& name)
{
    FName = name;
    FHavePhase = false;
    FFileStart = TClock::now();
}

void TProgressLine::Update(TCryptPhase phase, std::uint64_t done, std::uint64_t total)
{
    if (!FEnabled)
        return;
    const auto now = TClock::now();
    const bool newPhase = !FHavePhase || phase != FPhase;
    if (newPhase) {
        FHavePhase = true;
        FPhase = phase;
        FPhaseStart = now;
    } else if (done < total && now - FLastDraw < std::chrono::milliseconds(250)) {
        return;
    }
    FLastDraw = now;
    const double seconds = std::chrono::duration<double>(now - FPhaseStart).count();
    Draw(FormatProgress(FName, phase, done, total, seconds));
}

void TProgressLine::Draw(const std::string& text)
{
    // A line longer than the terminal would wrap, and the carriage return
    // would then redraw only its last part: keep the end, which changes.
    std::string shown = text;
    // FColumns is at least 20, so width - 3 cannot underflow.
    const std::size_t width = FColumns - 1;
    if (shown.size() > width)
        shown = "..." + shown.substr(shown.size() - (width - 3));
    // "\x1b[K" clears what a longer previous line left to the right.
    FOut << '\r' << shown << "\x1b[K" << std::flush;
    FDrawn = true;
}

void TProgressLine::Clear()
{
    if (!FEnabled || !FDrawn)
        return;
    FOut << "\r\x1b[K" << std::flush;
    FDrawn = false;
}

void TProgressLine::Finish(const std::string& doneWord)
{
    if (!FEnabled)
        return;
    const double seconds = std::chrono::duration<double>(TClock::now() - FFileStart).count();
    Draw(FName + ": " + doneWord + Printf(" in %.1f s", seconds));
    FOut << '\n' << std::flush;
    FDrawn = false;
}
