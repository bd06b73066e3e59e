#include "verdict.h"

#include <cstdio>

namespace {

std::string Over(const char* what, double byMs)
{
    char text[80];
    snprintf(text, sizeof(text), "%s over the reference's by %.3f ms", what, byMs);
    return text;
}

// "good", or at which percentile the program's hold is more than the slack
// over the reference's; with a range, its p99 only where chance alone would
// not have put it there.
std::string GradeHold(const Spread& program, const Spread& reference, const Range* pRange)
{
    if (program.p50 > reference.p50 + kMostHoldOverReferenceMs)
        return Over("p50", program.p50 - reference.p50);
    if (pRange == nullptr ? program.p99 > reference.p99 + kMostHoldOverReferenceMs
                          : pRange->low > kMostHoldOverReferenceMs) {
        std::string text = Over("p99", program.p99 - reference.p99);
        if (pRange != nullptr) {
            char range[80];
            snprintf(range, sizeof(range), " (resampled: %+.3f to %+.3f)", pRange->low, pRange->high);
            text += range;
        }
        return text;
    }
    return "good";
}

}  // namespace

LineGrades GradeLine(const LineFigures& line)
{
    LineGrades grades;
    grades.holdAtWindow =
        GradeHold(line.holdAtWindow, line.referenceAtWindow, line.p99ByRange ? &line.p99OverAtWindow : nullptr);
    grades.holdAtHook = line.witnessed ? GradeHold(line.holdAtHook, line.referenceAtHook,
                                                   line.p99ByRange ? &line.p99OverAtHook : nullptr)
                                       : "not measured";
    grades.settle = line.settleP99Ms <= line.referenceSettleP99Ms + kMostSettleOverReferenceMs
        ? "good"
        : Over("p99", line.settleP99Ms - line.referenceSettleP99Ms);
    grades.hookCost = !line.hookCostMeasured                        ? "not measured"
        : line.hookCostRatio <= kMostHookCostRatio                 ? "good"
                                                                    : "over 1.05";
    grades.pressCpu = line.pressCpuPerJumpMs <= kMostPressCpuPerJumpMs ? "good" : "over 32 ms";
    grades.good = grades.holdAtWindow == "good" && (grades.holdAtHook == "good" || !line.witnessed)
        && grades.settle == "good" && (grades.hookCost == "good" || !line.hookCostMeasured)
        && grades.pressCpu == "good" && line.covered && line.failed == 0 && line.jumps > 0;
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
        if (line.jumps > 0) {
            if (grades.holdAtWindow != "good")
                add("hold at the window " + grades.holdAtWindow);
            if (line.witnessed && grades.holdAtHook != "good")
                add("hold at the first hook " + grades.holdAtHook);
            if (grades.settle != "good")
                add("settle " + grades.settle);
        }
        if (line.hookCostMeasured && grades.hookCost != "good")
            add("hook cost " + grades.hookCost);
        if (grades.pressCpu != "good")
            add("press thread's processor time per jump " + grades.pressCpu);
        if (!line.covered)
            add("dialog not covered");
        wrong += (wrong.empty() ? " " : "; ") + line.name + ": " + what;
    }
    return wrong.empty() ? "good" : "not good:" + wrong;
}
