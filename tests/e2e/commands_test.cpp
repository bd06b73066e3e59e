// The two buttons of the main dialog, clicked as a user clicks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../../harness/harness.h"
#include "holdjudge.h"

using namespace harness;

namespace {

const int kEdit = 1000;
const int kReset = 1002;
const int kSet = 1003;
const int kCoefficientDisplay = 1004;

// The message box that the program shows, owned by its dialog, or null.
HWND FindErrorBox(const Program& program)
{
    HWND box = FindProcessWindow(program.ProcessId(), L"错误");
    return box != nullptr && ::GetWindow(box, GW_OWNER) == program.Dialog() ? box : nullptr;
}

struct SetCase {
    const char* name;
    std::wstring text;
    const wchar_t* display;  // null: refused with the error box
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

const SetCase kSetCases[] = {
    { "Empty", L"", nullptr },
    { "Letters", L"abc", nullptr },
    { "Lowest", L"0.01", L"0.01" },
    { "Highest", L"5", L"5.00" },
    { "JustBelowHighestShowsRounded", L"4.999", L"5.00" },
    // The display rounds the double, which lies just below these halves.
    { "HalfBelowInBinaryShowsRoundedDown", L"1.005", L"1.00" },
    { "AnotherHalfBelowInBinaryShowsRoundedDown", L"2.675", L"2.67" },
    { "BelowLowest", L"0.0099", nullptr },
    { "AboveHighest", L"5.001", nullptr },
    { "LeadingBlank", L" 3", L"3.00" },
    { "TrailingLetters", L"2.5abc", L"2.50" },
    { "Exponent", L"1e0", L"1.00" },
    { "Infinity", L"inf", nullptr },
    { "NotANumber", L"nan", nullptr },
    { "Negative", L"-1", nullptr },
    { "FullWidthDigit", L"\xFF13", nullptr },
    { "FullStopWhateverTheLocale", L"1.25", L"1.25" },
    { "CommaEndsTheNumber", L"1,5", L"1.00" },
    { "VeryLongEntry", std::wstring(20000, L'0') + L"3", L"3.00" },
};

class SetCoefficient : public testing::TestWithParam<SetCase> {};

}  // namespace

TEST_P(SetCoefficient, PutsAValueInForceOrRefusesIt)
{
    const SetCase& c = GetParam();
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    HWND edit = program.Control(kEdit);
    HWND button = program.Control(kSet);
    ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
    LeftClick(CenterOf(button));

    if (c.display != nullptr) {
        EXPECT_TRUE(WaitUntil([&] { return program.Text(kCoefficientDisplay) == c.display; }, 5000))
            << "display reads " << testing::PrintToString(program.Text(kCoefficientDisplay));
        ::Sleep(200);
        EXPECT_EQ(FindErrorBox(program), nullptr);
        return;
    }

    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindErrorBox(program)) != nullptr; }, 5000));
    std::wstring message;
    std::vector<HWND> buttons;
    for (HWND child : ChildWindows(box)) {
        if (!::IsWindowVisible(child))
            continue;
        std::wstring kind = ClassName(child);
        if (_wcsicmp(kind.c_str(), L"Button") == 0)
            buttons.push_back(child);
        else if (_wcsicmp(kind.c_str(), L"Static") == 0 && !WindowText(child).empty())
            message = WindowText(child);
    }
    EXPECT_EQ(message, L"请输入0.01到5之间的数!");
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(::GetDlgCtrlID(buttons[0]), IDOK);
    EXPECT_FALSE(::IsWindowEnabled(program.Dialog()));

    ::PostMessageW(buttons[0], BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindErrorBox(program) == nullptr; }, 5000));
    ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(program.Dialog()) != FALSE; }, 5000));
    EXPECT_EQ(program.Text(kCoefficientDisplay), L"2.50");
    EXPECT_EQ(WindowText(edit), c.text);
    // The focus is back where the click put it.
    EXPECT_TRUE(WaitUntil([&] { return FocusOf(program.Dialog()) == button; }, 2000));
}

INSTANTIATE_TEST_SUITE_P(Each, SetCoefficient, testing::ValuesIn(kSetCases),
                         [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

TEST(SetCoefficient, TimesTheNextJumpWithTheFullValue)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    program.SetCoefficient(L"4.999");
    ASSERT_TRUE(WaitUntil([&] { return program.Text(kCoefficientDisplay) == L"5.00"; }, 5000));
    HoldJudge judge(1999);
    GameWindow game;
    // A millisecond is told apart where the press leaves the program: on the
    // way to the window a button event now and then loses more than that.
    // Three jumps, so that one hold thrown off by the system does not decide.
    PressWitness witness;
    for (int i = 0; i < 3; ++i) {
        Jump jump;
        // 400 px at 4.999 ms/px: 1999 ms, where 5.00, or rounding, would give 2000.
        ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 100, 300 }, { 500, 300 }, &jump, 8000));
    }
    std::vector<Hold> holds = witness.Holds();
    ASSERT_EQ(holds.size(), 3u);
    EXPECT_TRUE(judge.MedianAtHook(holds, 1999, 0.5));
}

TEST(SetCoefficient, BetweenTheTwoReleasesAppliesToThatJump)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    HoldJudge judge(300);
    GameWindow game;
    PressWitness witness;
    MiddleClick(Source::SendInput, { 100, 200 });
    ASSERT_TRUE(program.WaitForStatus(kSecondPointStatus));
    program.SetCoefficient(L"1");
    ASSERT_EQ(program.Text(kCoefficientDisplay), L"1.00");
    EXPECT_EQ(program.Status(), kSecondPointStatus);
    MiddleClick(Source::SendInput, { 100, 500 });
    ASSERT_TRUE(game.WaitForCount(WM_LBUTTONUP, 1, 5000));
    std::vector<GameEvent> down = game.Events(WM_LBUTTONDOWN);
    std::vector<GameEvent> up = game.Events(WM_LBUTTONUP);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_TRUE(judge.HeldAtWindowOrHook(down[0].atUs, up[0].atUs, witness, 300));
}

TEST(ResetSteps, WhileAwaitingTheSecondPointStartsOver)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    program.SetCoefficient(L"2");
    MiddleClick(Source::SendInput, { 900, 900 });
    ASSERT_TRUE(program.WaitForStatus(kSecondPointStatus));
    ::SendMessageW(program.Control(kReset), BM_CLICK, 0, 0);
    EXPECT_EQ(program.Status(), kFirstPointStatus);
    EXPECT_EQ(program.Text(kCoefficientDisplay), L"2.00");

    // The next release is a first point again: the jump runs from it.
    HoldJudge judge(300);
    GameWindow game;
    PressWitness witness;
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 200, 200 }, { 200, 350 }, &jump, 5000));
    EXPECT_TRUE(judge.Hold(jump, witness, 300));
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 1u);
}

TEST(ResetSteps, WhileAwaitingTheFirstPointChangesNothingVisible)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    ::SendMessageW(program.Control(kReset), BM_CLICK, 0, 0);
    EXPECT_EQ(program.Status(), kFirstPointStatus);
    EXPECT_EQ(program.Text(kCoefficientDisplay), L"2.50");
    EXPECT_EQ(FindErrorBox(program), nullptr);
}
