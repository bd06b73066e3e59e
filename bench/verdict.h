// What the report says of each mode's line, and of the run as a whole. The
// busy lines show what a busy machine does to the press: there the program's
// hold is still held against the benchmark's own presses under the same load,
// but how soon the press starts is shown, not graded, since the crowding that
// delays it lies on the release's way to the window, before Quorvel is called.
#pragma once

#include <string>
#include <vector>

const double kMostHoldOverFloorMs = 0.3;
const double kMostSettleP99Ms = 31;
const double kMostHookCostRatio = 1.05;

// One mode's figures.
struct LineFigures {
    std::string name;
    bool busy;  // with busy neighbours; no hook cost is measured there
    size_t jumps;
    int failed;
    double holdOverFloorMs;  // the hold error's p99 less the floor's
    double settleP99Ms;
    bool covered;
    double hookCostRatio;  // the fastest storm's, over the pass-through hook's
};

// Each figure's word in the report: "good", what it is over, or "not graded".
struct LineGrades {
    std::string hold, settle, hookCost;
    bool good;  // every graded figure good, every jump measured and the dialog covered
};

LineGrades GradeLine(const LineFigures& line);

// "good", or "not good:" and the lines that are not, with what is wrong on each.
std::string Verdict(const std::vector<LineFigures>& lines);
