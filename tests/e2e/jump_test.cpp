// A jump from end to end: two middle-button releases anywhere on the desktop,
// and the left press that reaches the window under the cursor.
#include <gtest/gtest.h>

#include <cmath>

#include "../../harness/harness.h"
#include "holdjudge.h"

using namespace harness;

namespace {

struct JumpCase {
    const char* name;
    const wchar_t* coefficient;  // typed in before the jump; null keeps 2.5
    POINT first;
    POINT second;
    // Distance times coefficient with the fraction dropped: from (10, 20) to (70, 100) is 60 by
    // 80, so 100 px, and 100 * 2.5 gives 250. One pixel diagonally is 1.414 * 2.5 = 3.54 and gives
    // 3; 50 px * 0.01 is 0.5 and gives 0.
    int holdMs;
};

const JumpCase kJumps[] = {
    { "Distance100", nullptr, { 10, 20 }, { 70, 100 }, 250 },
    { "Distance300", nullptr, { 300, 400 }, { 540, 580 }, 750 },
    { "DiagonalPixelTruncated", nullptr, { 0, 0 }, { 1, 1 }, 3 },
    { "Coefficient5", L"5", { 0, 0 }, { 3, 4 }, 25 },
    { "SmallestCoefficientTruncatedToZero", L"0.01", { 200, 200 }, { 230, 240 }, 0 },
    { "SamePlace", nullptr, { 500, 500 }, { 500, 500 }, 0 },
    { "Long", nullptr, { 100, 600 }, { 900, 600 }, 2000 },
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of JumpCase; without it a failing case would be printed as raw bytes.
void PrintTo(const JumpCase& c, std::ostream* os)
{
    *os << c.name;
}

using JumpParam = std::tuple<JumpCase, Source>;

class Jumps : public testing::TestWithParam<JumpParam> {};

}  // namespace

TEST_P(Jumps, HoldTheLeftButtonForDistanceTimesCoefficient)
{
    const JumpCase& c = std::get<0>(GetParam());
    Source source = std::get<1>(GetParam());
    if (source == Source::XServer && !HaveXServerInput())
        GTEST_SKIP() << "no X server input here";

    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    if (c.coefficient != nullptr)
        program.SetCoefficient(c.coefficient);
    HoldJudge judge(c.holdMs);
    GameWindow game;
    // The low-level hook installed last is called first, so the witness is made only once the
    // program is up.
    PressWitness witness;
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, source, c.first, c.second, &jump, c.holdMs + 5000));

    EXPECT_TRUE(judge.Hold(jump, witness, c.holdMs));
    // The start is worked back from the down, so the span judged is exactly settleUs long, against
    // 30 ms.
    EXPECT_TRUE(judge.AtWindow(jump.downUs - jump.settleUs, jump.downUs, 30.0, 10.0)) << "the settle";
    EXPECT_EQ(jump.downAt.x, c.second.x);
    EXPECT_EQ(jump.downAt.y, c.second.y);
    // The second release completes the pair, so the next one counts as a first point again.
    EXPECT_TRUE(program.WaitForStatus(kFirstPointStatus));
    // Both releases went on to the window under the cursor too.
    EXPECT_EQ(game.Count(WM_MBUTTONUP), 2u);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(game.Count(WM_LBUTTONUP), 1u);
}

// Seven rows by two sources make 14 tests, each named after its row and its source.
INSTANTIATE_TEST_SUITE_P(Each, Jumps,
                         testing::Combine(testing::ValuesIn(kJumps),
                                          testing::Values(Source::XServer, Source::SendInput)),
                         [](const testing::TestParamInfo<JumpParam>& info) {
                             return std::string(std::get<0>(info.param).name) + "_"
                                 + SourceName(std::get<1>(info.param));
                         });

TEST(Sequence, StatusFollowsEachRelease)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    MiddleClick(Source::SendInput, { 600, 300 });
    EXPECT_TRUE(program.WaitForStatus(kSecondPointStatus));
    // A release at the same place still completes the pair: the status has to go back, not stay.
    MiddleClick(Source::SendInput, { 600, 300 });
    EXPECT_TRUE(program.WaitForStatus(kFirstPointStatus));
}

class ReleaseOverTheProgramsOwnDialog : public testing::TestWithParam<Source> {};

TEST_P(ReleaseOverTheProgramsOwnDialog, CountsLikeAnyOther)
{
    if (GetParam() == Source::XServer && !HaveXServerInput())
        GTEST_SKIP() << "no X server input here";
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    RECT r;
    ::GetWindowRect(program.Control(1005), &r);
    // GetWindowRect gives screen coordinates; the 2 px step puts the click inside the control's
    // edge.
    MiddleClick(GetParam(), { r.left + 2, r.top + 2 });
    EXPECT_TRUE(program.WaitForStatus(kSecondPointStatus));
    ::GetWindowRect(program.Control(1000), &r);
    MiddleClick(GetParam(), { r.left + 5, r.top + 5 });
    EXPECT_TRUE(program.WaitForStatus(kFirstPointStatus));
    EXPECT_EQ(WindowText(program.Control(1000)), L"");
}

// Each source is a test of its own, so without X server input only that one is skipped.
INSTANTIATE_TEST_SUITE_P(Each, ReleaseOverTheProgramsOwnDialog, testing::Values(Source::XServer, Source::SendInput),
                         [](const testing::TestParamInfo<Source>& info) { return SourceName(info.param); });
