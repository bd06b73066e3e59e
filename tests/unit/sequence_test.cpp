// The two-point sequence on its own: the real code, with the coefficient, the
// press and the display replaced by fakes, fed releases as the hook reports them.
#include <gtest/gtest.h>

#include <limits.h>

#include <vector>

#include "../../press/sequence.h"

namespace {

struct Fakes {
    bool dialog;  // there is a dialog to give the coefficient
    double coefficient;
    std::vector<int> presses;  // -1: the presses were given up
    int refreshes;
};
Fakes g_fakes;

BOOL FakeCoefficient(double* coefficient)
{
    if (!g_fakes.dialog)
        return FALSE;
    *coefficient = g_fakes.coefficient;
    return TRUE;
}
void FakeStartPress(int holdMs) { g_fakes.presses.push_back(holdMs); }
void FakeCancelPresses() { g_fakes.presses.push_back(-1); }
void FakeRefresh() { ++g_fakes.refreshes; }

const CJumpOperations kFakeOperations = { &FakeCoefficient, &FakeStartPress, &FakeCancelPresses, &FakeRefresh };

// One thing that happens to the sequence.
struct Action {
    enum Kind { Release, Reset, SetCoefficient, DialogGone } kind;
    POINT at;
    double coefficient;
};
Action ReleaseAt(LONG x, LONG y) { return { Action::Release, { x, y }, 0 }; }
Action Reset() { return { Action::Reset, { 0, 0 }, 0 }; }
Action Coefficient(double k) { return { Action::SetCoefficient, { 0, 0 }, k }; }
Action DialogGone() { return { Action::DialogGone, { 0, 0 }, 0 }; }
const int kGivenUp = -1;

struct SequenceCase {
    const char* name;
    int startStep;
    std::vector<Action> actions;
    std::vector<int> presses;  // the holds asked for, and kGivenUp where a reset gave them up
    int endStep;
    POINT endFirst;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

const SequenceCase kCases[] = {
    { "Distance100", 1, { ReleaseAt(10, 20), ReleaseAt(70, 100) }, { 250 }, 1, { 10, 20 } },
    { "Distance300", 1, { ReleaseAt(300, 400), ReleaseAt(540, 580) }, { 750 }, 1, { 300, 400 } },
    { "DiagonalPixelTruncated", 1, { ReleaseAt(0, 0), ReleaseAt(1, 1) }, { 3 }, 1, { 0, 0 } },
    { "Coefficient5", 1, { Coefficient(5), ReleaseAt(0, 0), ReleaseAt(3, 4) }, { 25 }, 1, { 0, 0 } },
    { "SmallestCoefficientTruncatedToZero", 1, { Coefficient(0.01), ReleaseAt(0, 0), ReleaseAt(30, 40) },
      { 0 }, 1, { 0, 0 } },
    // The nearest doubles to 1.7 and 0.3 lie just below them: the product must be
    // rounded to a double before it is cut to whole milliseconds, on every thread.
    { "WholeProductOf1_7", 1, { Coefficient(1.7), ReleaseAt(0, 0), ReleaseAt(10, 0) }, { 17 }, 1, { 0, 0 } },
    { "WholeProductOf0_3", 1, { Coefficient(0.3), ReleaseAt(0, 0), ReleaseAt(0, 80) }, { 24 }, 1, { 0, 0 } },
    { "LongWholeProduct", 1, { Coefficient(1.7), ReleaseAt(0, 0), ReleaseAt(850, 0) }, { 1445 }, 1, { 0, 0 } },
    { "SamePlace", 1, { ReleaseAt(500, 500), ReleaseAt(500, 500) }, { 0 }, 1, { 500, 500 } },
    { "NegativeCoordinates", 1, { ReleaseAt(-1280, -20), ReleaseAt(-1220, 60) }, { 250 }, 1, { -1280, -20 } },
    { "CoefficientInForceAtTheSecondRelease", 1,
      { ReleaseAt(0, 0), Coefficient(1), ReleaseAt(0, 100) }, { 100 }, 1, { 0, 0 } },
    { "ResetBetweenTheReleases", 1,
      { ReleaseAt(0, 0), Reset(), ReleaseAt(100, 0), ReleaseAt(100, 300) }, { kGivenUp, 750 }, 1, { 100, 0 } },
    { "ResetKeepsThePoint", 1, { ReleaseAt(7, 8), Reset() }, { kGivenUp }, 1, { 7, 8 } },
    // A reset right after a jump gives up its press, as a burst of releases
    // leaves presses queued.
    { "ResetAfterAJumpGivesUpItsPress", 1, { ReleaseAt(0, 0), ReleaseAt(0, 100), Reset() }, { 250, kGivenUp }, 1,
      { 0, 0 } },
    { "ThirdReleaseStartsTheNextJump", 1,
      { ReleaseAt(0, 0), ReleaseAt(0, 100), ReleaseAt(0, 200) }, { 250 }, 2, { 0, 200 } },
    { "FourReleasesAtOnePlaceAreTwoJumps", 1,
      { ReleaseAt(600, 500), ReleaseAt(600, 500), ReleaseAt(600, 500), ReleaseAt(600, 500) }, { 0, 0 }, 1,
      { 600, 500 } },
    // Far beyond any screen: the square of a difference overflows 32 bits at
    // 46,341 px, the difference itself at opposite ends of the plane.
    { "SquareBeyond32Bits", 1, { ReleaseAt(0, 0), ReleaseAt(46341, 0) }, { 115852 }, 1, { 0, 0 } },
    { "DifferenceBeyond32Bits", 1, { Coefficient(0.5), ReleaseAt(-2000000000, 0), ReleaseAt(2000000000, 0) },
      { 2000000000 }, 1, { -2000000000, 0 } },
    { "OppositeCornersOfThePlane", 1, { Coefficient(0.01), ReleaseAt(INT_MIN, INT_MIN), ReleaseAt(INT_MAX, INT_MAX) },
      { 60740009 }, 1, { INT_MIN, INT_MIN } },
    { "HoldBeyond32BitsIsCut", 1, { Coefficient(5), ReleaseAt(INT_MIN, INT_MIN), ReleaseAt(INT_MAX, INT_MAX) },
      { INT_MAX }, 1, { INT_MIN, INT_MIN } },
    { "BeforeTheDialogStartsNothingIsRecorded", 0, { ReleaseAt(10, 20), ReleaseAt(70, 100) }, {}, 0,
      { -99, -99 } },
    { "ResetStartsTheSequenceFromAnyStep", 0, { Reset(), ReleaseAt(10, 20), ReleaseAt(70, 100) },
      { kGivenUp, 250 }, 1, { 10, 20 } },
    // Once the dialog has gone, a second release finds no coefficient: it is
    // let pass, and nothing is pressed.
    { "WithoutADialogTheSecondReleaseIsLetPass", 1, { ReleaseAt(10, 20), DialogGone(), ReleaseAt(70, 100) }, {}, 2,
      { 10, 20 } },
};

class Sequence : public testing::TestWithParam<SequenceCase> {};

}  // namespace

TEST_P(Sequence, PressesForDistanceTimesCoefficient)
{
    const SequenceCase& c = GetParam();
    g_fakes = Fakes{ true, 2.5, {}, 0 };
    g_nStep = c.startStep;
    g_ptFirst = { -99, -99 };
    int releases = 0;
    for (const Action& a : c.actions) {
        switch (a.kind) {
        case Action::Release:
            HandleMiddleButtonUp(a.at, kFakeOperations);
            ++releases;
            break;
        case Action::Reset:
            StartSequenceOver(kFakeOperations);
            break;
        case Action::SetCoefficient:
            g_fakes.coefficient = a.coefficient;
            break;
        case Action::DialogGone:
            g_fakes.dialog = false;
            break;
        }
    }
    EXPECT_EQ(g_fakes.presses, c.presses);
    EXPECT_EQ(g_nStep, c.endStep);
    EXPECT_EQ(g_ptFirst.x, c.endFirst.x);
    EXPECT_EQ(g_ptFirst.y, c.endFirst.y);
    EXPECT_EQ(g_fakes.refreshes, releases);
}

INSTANTIATE_TEST_SUITE_P(Each, Sequence, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });
