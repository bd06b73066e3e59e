// The program's jumps and the benchmark's own presses, measured at a window
// that covers the screen and the program's dialog, as the game's does.
//
// The benchmark's own press is the reference that the program's are judged
// against, under the same load and in the same run: the simplest press that is
// exact on a busy machine. One thread at time-critical priority waits 30 ms
// from a click of the secondary button (which stands in for the second
// release), presses the primary button through the call the program uses,
// waits for the hold and lets go; each wait sleeps until 5 ms before its
// deadline and spins the rest on the clock.
#pragma once

#include <random>
#include <vector>

#include "../harness/harness.h"

class BusyNeighbours;

struct JumpRecord {
    harness::Source source;  // of the releases; a reference press's own are SendInput's
    double k;
    int distance;
    int expectedMs;
    double holdMs;        // at the window
    double hookHoldMs;    // as the system passes the down and up on
    double downPathMs;    // from there to the window
    double upPathMs;
    double settleMs;      // from the second release (the reference's click) at the window to the button-down
};

struct JumpResults {
    std::vector<JumpRecord> records;
    // One after each jump, of the same hold, after the same burst of the neighbours' work.
    std::vector<JumpRecord> references;
    double referenceCpuMs = 0;  // the reference presses' thread, from the click to the button-up
    int failed = 0;
    bool covered = true;  // the dialog stayed behind the window
    double finestTimerMs = 0, coarsestTimerMs = 0;  // the system timer's resolution, as it went
};

std::vector<double> HoldErrorsMs(const std::vector<JumpRecord>& records);
// At the benchmark's hook, the first that the presses reach: with "witnessed" alone.
std::vector<double> HookHoldErrorsMs(const std::vector<JumpRecord>& records);
std::vector<double> SettlesMs(const std::vector<JumpRecord>& records);

// Jumps of random lengths up to 1200 px at several coefficients, each followed
// by a reference press of the same hold. "witnessed": each press timed in a
// hook of the benchmark's own too. "neighbours": a burst of their work right
// after every second release and before every reference press.
void MeasureJumps(harness::Program& program, harness::Source source, int jumps, std::mt19937& random, bool witnessed,
                  BusyNeighbours* neighbours, JumpResults* results);

// Where the cursor lands, in the screen's pixels, which the program reads,
// when the benchmark moves it to pt: on a scaled screen Windows scales the
// coordinates of a process that is not DPI aware, by the screen's dots per
// inch over 96. The benchmark is DPI aware, and there pt itself.
POINT WhereThePointLands(POINT pt);
// Whether the benchmark's manifest declares it DPI aware, which is what
// Windows goes by (under Wine IsProcessDPIAware says so of every process).
bool DeclaresDpiAwareness();
// Makes WhereThePointLands scale as Windows would for a process that is not
// DPI aware, where the system does not (Wine does not): so that a test can
// show what an unaware benchmark would measure on a scaled screen.
void ScaleAsWindowsWouldForAnUnawareProcess();

// The screen, which the window covers.
RECT ScreenRect();
