// What the report says of each mode's line, and of the run as a whole. Each
// line judges the program against the benchmark's own reference presses of
// the same run, under the same load: its hold at the window and, where the
// benchmark watched at its own hook, at the first hook, at the median and at
// the 99th percentile, and how soon its press starts against the reference's
// 30 ms wait. What the hook costs is graded on the quiet lines, where it is
// measured. Beside a busy loop on every processor the p99 of even 1000 presses
// is its ten worst, and chance moves the program's over the reference's by a
// millisecond and more: there the p99 is over only where the range that
// resamplings of the run's presses put that difference in lies wholly above
// the slack.
#pragma once

#include <string>
#include <vector>

#include "figures.h"

// The program's hold error may exceed the reference's by so much.
const double kMostHoldOverReferenceMs = 0.3;
// Its settle pause's p99 may exceed the reference's 30 ms wait's by so much:
// the second release reaches the window by the X server or SendInput, the
// reference's click by mouse_event.
const double kMostSettleOverReferenceMs = 1.0;
const double kMostHookCostRatio = 1.05;
// Two waits a jump, the settle pause and the hold, each spinning on average
// no longer than the system's coarsest tick.
const double kMostPressCpuPerJumpMs = 2 * 16.0;

// p50 and p99 of a hold error or a settle, in ms.
struct Spread {
    double p50, p99;
};

// One mode's figures.
struct LineFigures {
    std::string name;
    bool hookCostMeasured;  // on the quiet lines
    size_t jumps;
    int failed;
    Spread holdAtWindow, referenceAtWindow;
    bool witnessed;  // the holds at the benchmark's own hook were measured
    Spread holdAtHook, referenceAtHook;
    double settleP99Ms, referenceSettleP99Ms;
    bool covered;
    double hookCostRatio;  // the fastest storm's, over the pass-through hook's
    double pressCpuPerJumpMs;  // the press thread's
    // The p99 judged by how far chance moves it (the loaded lines), and that
    // range of the program's p99 over the reference's, at the window and at
    // the first hook.
    bool p99ByRange = false;
    Range p99OverAtWindow = {}, p99OverAtHook = {};
};

// Each figure's word in the report: "good", what it is over, or "not measured".
struct LineGrades {
    std::string holdAtWindow, holdAtHook, settle, hookCost, pressCpu;
    bool good;  // every graded figure good, every jump measured and the dialog covered
};

LineGrades GradeLine(const LineFigures& line);

// "good", or "not good:" and the lines that are not, with what is wrong on each.
std::string Verdict(const std::vector<LineFigures>& lines);
