// One running copy: a second start hands over to the first, and nothing that
// another program does with the copy's name or its looks switches that off or
// misleads it.
#include <gtest/gtest.h>

#include "harness.h"

using namespace e2e;

namespace {

// One jump of 200 px at a coefficient of 1, and no more presses than one.
void ExpectOneJumpPressedOnce(Program& program)
{
    program.SetCoefficient(L"1");
    GameWindow game({ 400, 0, 1280, 1024 });
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 500, 300 }, { 500, 500 }, &jump, 5000));
    EXPECT_NEAR(jump.holdUs / 1000.0, 200.0, 3.0);
    ::Sleep(500);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(game.Count(WM_LBUTTONUP), 1u);
}

// A dialog of the tests' own with the program's caption.
class LookAlike {
public:
    LookAlike()
    {
        m_hWnd = ::CreateWindowExW(0, L"#32770", kMainCaption, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                                   100, 300, 200, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~LookAlike() { ::DestroyWindow(m_hWnd); }
    LookAlike(const LookAlike&) = delete;
    LookAlike& operator=(const LookAlike&) = delete;
    HWND Handle() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

}  // namespace

TEST(SecondStart, BringsTheRunningDialogToTheFrontAndEndsAndOneJumpPressesOnce)
{
    Program first;
    ASSERT_TRUE(first.WaitForDialog());
    FrontWindow front;
    ASSERT_EQ(::GetForegroundWindow(), front.Handle());

    Program second;
    ASSERT_TRUE(second.WaitForExit(5000)) << "the second start went on running";
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == first.Dialog(); }, 2000))
        << "the running dialog was not brought to the front";
    ExpectOneJumpPressedOnce(first);
}

TEST(SecondStart, PassesOverADialogOfAnotherProgramThatOnlyLooksLikeIt)
{
    Program first;
    ASSERT_TRUE(first.WaitForDialog());
    LookAlike lookAlike;  // above the running dialog, and found first by caption
    ASSERT_NE(lookAlike.Handle(), nullptr);
    FrontWindow front;

    Program second;
    ASSERT_TRUE(second.WaitForExit(5000)) << "the second start went on running";
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == first.Dialog(); }, 2000))
        << "in front: " << (::GetForegroundWindow() == lookAlike.Handle() ? "the look-alike" : "another window");
}

TEST(SecondStart, LeavesTheBoxOpenOverAMinimisedDialogInFrontAndUsable)
{
    Program first;
    ASSERT_TRUE(first.WaitForDialog());
    HWND about = first.OpenBox(Box::About);
    ASSERT_NE(about, nullptr);
    ::ShowWindow(first.Dialog(), SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([&] { return ::IsIconic(first.Dialog()) != FALSE; }, 2000));
    FrontWindow front;

    Program second;
    ASSERT_TRUE(second.WaitForExit(5000)) << "the second start went on running";
    EXPECT_TRUE(WaitUntil([&] { return !::IsIconic(first.Dialog()); }, 2000)) << "the dialog stayed minimised";
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == about; }, 2000))
        << "the About box is not in front";
    EXPECT_TRUE(::IsWindowVisible(about));
    // It takes the keyboard: Escape closes it and gives the dialog back.
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(about); }, 3000)) << "Escape did not reach the About box";
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(first.Dialog()) != FALSE; }, 2000));
}

namespace {

// What another program on the desktop holds under the running copy's name.
enum class Squatter {
    Nothing,
    OpenMutex,   // the mutex, open but not owned
    OwnedMutex,  // the mutex, owned: as a copy that hangs before its dialog shows
    Event,       // an object of another type
};

const char* SquatterName(Squatter squatter)
{
    switch (squatter) {
    case Squatter::Nothing:
        return "Nothing";
    case Squatter::OpenMutex:
        return "OpenMutex";
    case Squatter::OwnedMutex:
        return "OwnedMutex";
    case Squatter::Event:
        return "Event";
    }
    return "?";
}

HANDLE Squat(Squatter squatter)
{
    switch (squatter) {
    case Squatter::OpenMutex:
        return ::CreateMutexW(nullptr, FALSE, kInstanceMutexName);
    case Squatter::OwnedMutex:
        return ::CreateMutexW(nullptr, TRUE, kInstanceMutexName);
    case Squatter::Event:
        return ::CreateEventW(nullptr, TRUE, FALSE, kInstanceMutexName);
    default:
        return nullptr;
    }
}

class WithTheNameHeld : public testing::TestWithParam<Squatter> {
protected:
    void SetUp() override
    {
        m_hSquatter = Squat(GetParam());
        if (GetParam() != Squatter::Nothing) {
            ASSERT_NE(m_hSquatter, nullptr);
        }
    }
    void TearDown() override
    {
        if (m_hSquatter != nullptr)
            ::CloseHandle(m_hSquatter);
    }
    HANDLE m_hSquatter = nullptr;
};

}  // namespace

TEST_P(WithTheNameHeld, TheProgramStartsAndWorks)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog()) << "it exited with " << program.ExitCode();
    ExpectOneJumpPressedOnce(program);
}

TEST_P(WithTheNameHeld, TwoStartsAtOnceLeaveOneRunningCopyThatPressesOnce)
{
    Program a;
    Program b;
    Program* running = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool aEnded = a.WaitForExit(0), bEnded = b.WaitForExit(0);
            running = aEnded == bEnded ? nullptr : aEnded ? &b : &a;
            return aEnded != bEnded;
        },
        10000))
        << "neither or both of them ended";
    Program& ended = running == &a ? b : a;
    EXPECT_EQ(ended.ExitCode(), 0u);
    ASSERT_TRUE(running->WaitForDialog());
    ::Sleep(3000);  // longer than a second start waits for the first's dialog
    EXPECT_FALSE(running->WaitForExit(0));
    ExpectOneJumpPressedOnce(*running);
}

INSTANTIATE_TEST_SUITE_P(Each, WithTheNameHeld,
                         testing::Values(Squatter::Nothing, Squatter::OpenMutex, Squatter::OwnedMutex, Squatter::Event),
                         [](const testing::TestParamInfo<Squatter>& info) { return SquatterName(info.param); });
