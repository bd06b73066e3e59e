// The benchmark's verdict: the hold is graded on every line, against the
// benchmark's own presses under the same load; how soon the press starts and
// what the hook costs are graded on the quiet lines alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../bench/verdict.h"

namespace {

// A line as a quiet run of 120 jumps measured it: every figure within its bound.
LineFigures Quiet()
{
    return { "normal", false, 120, 0, 0.070, 30.64, true, 1.020 };
}

LineFigures Busy()
{
    return { "normal, busy", true, 120, 0, -5.052, 30.44, true, 0 };
}

struct GradeCase {
    const char* name;
    LineFigures line;
    bool good;
    const char* settle;
};

void PrintTo(const GradeCase& c, std::ostream* os) { *os << c.name; }

LineFigures With(LineFigures line, double LineFigures::*figure, double value)
{
    line.*figure = value;
    return line;
}

const GradeCase kCases[] = {
    { "QuietWithinEveryBound", Quiet(), true, "good" },
    { "QuietSettleAtItsBound", With(Quiet(), &LineFigures::settleP99Ms, 31.0), true, "good" },
    { "QuietSettleOver", With(Quiet(), &LineFigures::settleP99Ms, 31.96), false, "over 31 ms" },
    { "QuietHoldOver", With(Quiet(), &LineFigures::holdOverFloorMs, 0.31), false, "good" },
    { "QuietHookCostOver", With(Quiet(), &LineFigures::hookCostRatio, 1.150), false, "good" },
    { "BusyWithinEveryBound", Busy(), true, "busy: not graded" },
    // As a busy machine delays the release on its way to the window.
    { "BusySettleOver", With(Busy(), &LineFigures::settleP99Ms, 34.30), true, "busy: not graded" },
    { "BusyHoldOver", With(Busy(), &LineFigures::holdOverFloorMs, 0.5), false, "busy: not graded" },
};

class GradeLineCases : public testing::TestWithParam<GradeCase> {};

}  // namespace

TEST_P(GradeLineCases, GradesWhatTheLineIsFor)
{
    const GradeCase& c = GetParam();
    LineGrades grades = GradeLine(c.line);
    EXPECT_EQ(grades.good, c.good);
    EXPECT_EQ(grades.settle, c.settle);
}

INSTANTIATE_TEST_SUITE_P(Each, GradeLineCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GradeCase>& info) { return info.param.name; });

TEST(Verdict, ABusyLinesSettleLeavesTheRunGood)
{
    LineFigures busy = Busy();
    busy.settleP99Ms = 34.30;
    LineFigures startingPrograms = Busy();
    startingPrograms.name = "normal, starting programs";
    startingPrograms.settleP99Ms = 40.0;
    EXPECT_EQ(Verdict({ Quiet(), busy, startingPrograms }), "good");
}

TEST(Verdict, NamesEachLineThatIsNotGoodAndWhy)
{
    LineFigures quiet = Quiet();
    quiet.settleP99Ms = 31.96;
    quiet.hookCostRatio = 1.150;
    LineFigures busy = Busy();
    busy.failed = 2;
    busy.covered = false;
    EXPECT_EQ(Verdict({ quiet, busy }),
              "not good: normal: settle over 31 ms, hook cost over 1.05; normal, busy: 2 jumps failed, dialog not covered");
}

// A program whose dialog never opened leaves no figures, which would all read as
// zero: within every bound.
TEST(Verdict, ALineWithoutJumpsIsNotGood)
{
    LineFigures none = { "normal", false, 0, 200, 0, 0, true, 0 };
    EXPECT_EQ(Verdict({ none }), "not good: normal: no jump measured");
}
