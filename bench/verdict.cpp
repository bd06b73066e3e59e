#include "verdict.h"

LineGrades GradeLine(const LineFigures& line)
{
    LineGrades grades;
    bool holdGood = line.holdOverFloorMs <= kMostHoldOverFloorMs;
    bool settleGood = line.busy || line.settleP99Ms <= kMostSettleP99Ms;
    bool hookCostGood = line.busy || line.hookCostRatio <= kMostHookCostRatio;
    grades.hold = holdGood ? "good" : "over 0.3 ms";
    grades.settle = line.busy ? "busy: not graded" : settleGood ? "good" : "over 31 ms";
    grades.hookCost = line.busy ? "not measured" : hookCostGood ? "good" : "over 1.05";
    grades.good = holdGood && settleGood && hookCostGood && line.covered && line.failed == 0 && line.jumps > 0;
    return grades;
}

std::string Verdict(const std::vector<LineFigures>& lines)
{
    std::string wrong;
    for (const LineFigures& line : lines) {
        LineGrades grades = GradeLine(line);
        if (grades.good)
            continue;
        std::string what;
        auto add = [&](const std::string& text) { what += (what.empty() ? "" : ", ") + text; };
        if (line.jumps == 0)
            add("no jump measured");
        else if (line.failed > 0)
            add(std::to_string(line.failed) + " jumps failed");
        if (grades.hold != "good")
            add("hold error " + grades.hold);
        if (!line.busy && grades.settle != "good")
            add("settle " + grades.settle);
        if (!line.busy && grades.hookCost != "good")
            add("hook cost " + grades.hookCost);
        if (!line.covered)
            add("dialog not covered");
        wrong += (wrong.empty() ? " " : "; ") + line.name + ": " + what;
    }
    return wrong.empty() ? "good" : "not good:" + wrong;
}
