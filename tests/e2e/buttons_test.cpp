// A left-handed player's mouse: the buttons swapped in the system's settings
// before the programs start, as a player sets them once.
#include <gtest/gtest.h>

#include "../../harness/harness.h"
#include "holdjudge.h"

using namespace harness;

namespace {

// The user's setting, for this test and the programs it starts; put back after.
class ButtonsSwapped {
public:
    ButtonsSwapped() { ::SwapMouseButton(TRUE); }
    ~ButtonsSwapped() { ::SwapMouseButton(FALSE); }
    ButtonsSwapped(const ButtonsSwapped&) = delete;
    ButtonsSwapped& operator=(const ButtonsSwapped&) = delete;
};

}  // namespace

TEST(LeftHandedMouse, TheGameGetsItsPrimaryButtonForTheWholeHold)
{
    ButtonsSwapped swapped;
    ASSERT_NE(::GetSystemMetrics(SM_SWAPBUTTON), 0) << "the setting did not take";
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    program.SetCoefficient(L"1");
    HoldJudge judge(200);
    GameWindow game;
    PressWitness witness;
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 500, 300 }, { 500, 500 }, &jump, 5000))
        << "no primary button reached the game: " << game.Count(WM_RBUTTONDOWN) << " secondary";
    EXPECT_TRUE(judge.Hold(jump, 200));
    // The tests' own hook, and the benchmark's, count the hold of the primary button too.
    std::vector<Hold> holds = witness.Holds();
    ASSERT_EQ(holds.size(), 1u) << "holds of the primary button at the tests' own hook";
    EXPECT_TRUE(judge.AtHook(holds[0], 200));
    ::Sleep(300);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(game.Count(WM_LBUTTONUP), 1u);
    EXPECT_EQ(game.Count(WM_RBUTTONDOWN), 0u);
    EXPECT_EQ(game.Count(WM_RBUTTONUP), 0u);
}
