// The benchmark's verdict: on every line the program's hold, at the window and
// at the first hook, and its settle pause are judged against the benchmark's
// own reference presses of the same run, under the same load; what the hook
// costs is graded on the quiet lines alone, where it is measured.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../bench/verdict.h"

namespace {

// A quiet run of 200 jumps, every figure within its bound: the program's hold
// on the reference's, its settle pause as long as the reference's wait.
LineFigures Quiet()
{
    return { "normal", true, 200, 0, { 0.085, 0.319 }, { 0.069, 0.249 }, true, { 0.030, 0.174 }, { 0.040, 0.202 },
             30.64, 30.55, true, 1.020, 5.08 };
}

// One busy loop per processor: the reference itself milliseconds off at p99.
LineFigures Loaded()
{
    return { "normal, loaded", false, 200, 0, { 0.110, 7.900 }, { 0.120, 8.000 }, true, { 0.100, 7.100 },
             { 0.130, 7.950 }, 38.20, 38.00, true, 0, 6.20 };
}

template <class Figure>
LineFigures With(LineFigures line, Figure LineFigures::*figure, Figure value)
{
    line.*figure = value;
    return line;
}

// The same, judged by how far chance moves the p99 over the reference's.
LineFigures LoadedByRange(Spread atWindow, Range overAtWindow)
{
    LineFigures line = With(Loaded(), &LineFigures::holdAtWindow, atWindow);
    line.p99ByRange = true;
    line.p99OverAtWindow = overAtWindow;
    line.p99OverAtHook = Range{ -1.2, 0.4 };
    return line;
}

struct GradeCase {
    const char* name;
    LineFigures line;
    bool good;
};

void PrintTo(const GradeCase& c, std::ostream* os) { *os << c.name; }

const GradeCase kCases[] = {
    { "QuietWithinEveryBound", Quiet(), true },
    { "QuietHoldAtTheWindowP99AtItsBound", With(Quiet(), &LineFigures::holdAtWindow, Spread{ 0.085, 0.545 }), true },
    { "QuietHoldAtTheWindowP99Over", With(Quiet(), &LineFigures::holdAtWindow, Spread{ 0.085, 0.560 }), false },
    // A hold a millisecond off every time, with a tail no longer than the reference's.
    { "QuietHoldAtTheWindowP50Over", With(Quiet(), &LineFigures::holdAtWindow, Spread{ 1.000, 0.300 }), false },
    { "QuietHoldAtTheHookP99Over", With(Quiet(), &LineFigures::holdAtHook, Spread{ 0.030, 0.600 }), false },
    { "QuietHoldAtTheHookP50Over", With(Quiet(), &LineFigures::holdAtHook, Spread{ 0.400, 0.190 }), false },
    // Without "witness" nothing was timed at the hook: its zeros are no figures.
    { "QuietUnwitnessedHookNotGraded",
      With(With(Quiet(), &LineFigures::witnessed, false), &LineFigures::holdAtHook, Spread{ 5.0, 9.0 }), true },
    { "QuietSettleAtItsBound", With(Quiet(), &LineFigures::settleP99Ms, 31.55), true },
    { "QuietSettleOver", With(Quiet(), &LineFigures::settleP99Ms, 31.96), false },
    { "QuietHookCostOver", With(Quiet(), &LineFigures::hookCostRatio, 1.150), false },
    { "QuietPressThreadSpinsOverTwoTicks", With(Quiet(), &LineFigures::pressCpuPerJumpMs, 40.5), false },
    { "LoadedWithinTheReference", Loaded(), true },
    // Milliseconds off where the reference is too: the machine's, not the program's.
    { "LoadedHoldBelowTheReference", With(Loaded(), &LineFigures::holdAtWindow, Spread{ 0.090, 4.000 }), true },
    // As the program was on such a machine: later than the reference's own presses.
    { "LoadedHoldAtTheHookOverTheReference", With(Loaded(), &LineFigures::holdAtHook, Spread{ 1.500, 11.100 }),
      false },
    { "LoadedSettleOverTheReferenceWait", With(Loaded(), &LineFigures::settleP99Ms, 43.0), false },
    { "LoadedSettleAsLateAsTheReferenceWait", With(Loaded(), &LineFigures::settleP99Ms, 38.9), true },
    // No hook cost is measured under load: its zero is no figure.
    { "LoadedHookCostNotMeasured", With(Loaded(), &LineFigures::hookCostRatio, 3.0), true },
    // Over by more than the slack, where chance alone puts the difference
    // anywhere from below the reference's to a millisecond over.
    { "LoadedP99OverByChance", LoadedByRange({ 0.110, 8.500 }, { -0.300, 1.100 }), true },
    // Over by more than chance moves it, however close the p99s are.
    { "LoadedP99OverBeyondChance", LoadedByRange({ 0.110, 8.400 }, { 0.350, 0.700 }), false },
    // The median is judged as it stands: chance moves it little.
    { "LoadedByRangeP50Over", LoadedByRange({ 0.500, 7.900 }, { -0.900, 0.200 }), false },
};

class GradeLineCases : public testing::TestWithParam<GradeCase> {};

}  // namespace

TEST_P(GradeLineCases, JudgesTheProgramAgainstTheReferenceOfTheSameLine)
{
    const GradeCase& c = GetParam();
    EXPECT_EQ(GradeLine(c.line).good, c.good);
}

INSTANTIATE_TEST_SUITE_P(Each, GradeLineCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GradeCase>& info) { return info.param.name; });

TEST(Verdict, EveryLineWithinItsReferenceIsGood)
{
    LineFigures busy = Loaded();
    busy.name = "normal, busy";
    EXPECT_EQ(Verdict({ Quiet(), busy, Loaded() }), "good");
}

TEST(Verdict, NamesEachLineThatIsNotGoodAndWhy)
{
    LineFigures quiet = Quiet();
    quiet.settleP99Ms = 31.96;
    quiet.hookCostRatio = 1.150;
    LineFigures loaded = Loaded();
    loaded.holdAtHook = { 1.500, 11.100 };
    loaded.failed = 2;
    loaded.covered = false;
    EXPECT_EQ(Verdict({ quiet, loaded }),
              "not good: normal: settle p99 over the reference's by 1.410 ms, hook cost over 1.05; normal, loaded: "
              "2 jumps failed, hold at the first hook p50 over the reference's by 1.370 ms, dialog not covered");
}

TEST(Verdict, SaysHowFarChanceMovesAP99JudgedByIt)
{
    EXPECT_EQ(Verdict({ LoadedByRange({ 0.110, 8.400 }, { 0.350, 0.700 }) }),
              "not good: normal, loaded: hold at the window p99 over the reference's by 0.400 ms (resampled: +0.350 "
              "to +0.700)");
}

// A program whose dialog never opened leaves no figures, which would all read as
// zero: within every bound.
TEST(Verdict, ALineWithoutJumpsIsNotGood)
{
    LineFigures none = { "normal", true, 0, 200, {}, {}, false, {}, {}, 0, 0, true, 0, 0 };
    EXPECT_EQ(Verdict({ none }), "not good: normal: no jump measured");
}
