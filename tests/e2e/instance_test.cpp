// One running copy: a second start hands over to the first, a start as
// administrator takes the place of a copy without those rights, and nothing
// that another program holds or leaves in its windows switches that off or
// misleads it for longer than a start waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <thread>

#include "../../harness/harness.h"
#include "../../harness/processes.h"
#include "../../start/oneinstance.h"
#include "holdjudge.h"

#include <sddl.h>

using namespace harness;

namespace {

// One jump of 200 px at a coefficient of 1, and no more presses than one.
void ExpectOneJumpPressedOnce(Program& program)
{
    program.SetCoefficient(L"1");
    HoldJudge judge(200);
    GameWindow game({ 400, 0, 1280, 1024 });
    PressWitness witness;  // the hold as it leaves the program; the window counts
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 500, 300 }, { 500, 500 }, &jump, 5000));
    std::vector<Hold> holds = witness.Holds();
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_TRUE(judge.AtHook(holds[0], 200));
    ::Sleep(500);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(game.Count(WM_LBUTTONUP), 1u);
}

// Of two starts at once, one ends and the other runs on, and presses once.
void ExpectOneOfTwoStartsToRunAndPressOnce(Program& a, Program& b)
{
    Program* running = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            bool aEnded = a.WaitForExit(0), bEnded = b.WaitForExit(0);
            running = aEnded == bEnded ? nullptr : aEnded ? &b : &a;
            return aEnded != bEnded;
        },
        10000))
        << "neither or both of them ended";
    EXPECT_EQ((running == &a ? b : a).ExitCode(), 0u);
    ASSERT_TRUE(running->WaitForDialog());
    ::Sleep(3000);  // longer than a start waits for another that has gone quiet
    EXPECT_FALSE(running->WaitForExit(0));
    ExpectOneJumpPressedOnce(*running);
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

// What another program does on the desktop: it holds the mutex that a copy
// holds while it runs, or leaves a window of the tests' own marked as a
// running copy's, in another process's name or in its own.
enum class Neighbour {
    Nothing,
    HoldsTheMutex,
    AMarkOfAnother,
    AMarkInItsOwnName,
};

const char* NeighbourName(Neighbour neighbour)
{
    switch (neighbour) {
    case Neighbour::Nothing:
        return "Nothing";
    case Neighbour::HoldsTheMutex:
        return "HoldsTheMutex";
    case Neighbour::AMarkOfAnother:
        return "AMarkOfAnother";
    case Neighbour::AMarkInItsOwnName:
        return "AMarkInItsOwnName";
    }
    return "?";
}

HANDLE AsProp(DWORD value) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(value)); }


class NeighbourWindow {
public:
    explicit NeighbourWindow(Neighbour neighbour)
    {
        if (neighbour == Neighbour::Nothing)
            return;
        if (neighbour == Neighbour::HoldsTheMutex) {
            m_hLock = ::CreateMutexW(nullptr, TRUE, RunningCopyLockName().c_str());
            return;
        }
        m_hWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
        DWORD processId = ::GetCurrentProcessId() + (neighbour == Neighbour::AMarkOfAnother ? 4 : 0);
        ::SetPropW(m_hWnd, kRunningCopyMark, AsProp(processId));
        ::SetPropW(m_hWnd, kRunningCopyStanding, AsProp(0xFFFFFFFF));  // every bit a standing could claim
    }
    ~NeighbourWindow()
    {
        if (m_hWnd != nullptr) {
            ::RemovePropW(m_hWnd, kRunningCopyMark);
            ::RemovePropW(m_hWnd, kRunningCopyStanding);
            ::DestroyWindow(m_hWnd);
        }
        if (m_hLock != nullptr) {
            ::ReleaseMutex(m_hLock);
            ::CloseHandle(m_hLock);
        }
    }
    NeighbourWindow(const NeighbourWindow&) = delete;
    NeighbourWindow& operator=(const NeighbourWindow&) = delete;
    bool Made(Neighbour neighbour) const
    {
        return (m_hWnd != nullptr || m_hLock != nullptr) == (neighbour != Neighbour::Nothing);
    }

private:
    HWND m_hWnd = nullptr;
    HANDLE m_hLock = nullptr;
};

class BesideAnotherProgramsWindow : public testing::TestWithParam<Neighbour> {
protected:
    void SetUp() override { ASSERT_TRUE(m_neighbour.Made(GetParam())); }
    NeighbourWindow m_neighbour{ GetParam() };
};

// TRUE while the process has its copy's window and no mark on it: it waits
// for the mutex.
bool WaitsForTheMutex(DWORD processId)
{
    HWND copyWindow = FindCopyWindow(processId);
    return copyWindow != nullptr && ::GetPropW(copyWindow, kRunningCopyMark) == nullptr;
}

}  // namespace

// A broadcast reaches every top-level window, a waiting start's hidden one
// too, and waits for each to answer.
TEST(AStartThatWaits, AnswersABroadcastBesideAMutexHeldByAnotherProgram)
{
    NeighbourWindow holder(Neighbour::HoldsTheMutex);
    ASSERT_TRUE(holder.Made(Neighbour::HoldsTheMutex));
    Program program;
    ASSERT_TRUE(WaitUntil([&] { return WaitsForTheMutex(program.ProcessId()); }, 10000)) << "the start never waited";
    ::Sleep(200);
    ASSERT_TRUE(WaitsForTheMutex(program.ProcessId())) << "the start no longer waits";
    LONGLONG startedUs = NowUs();
    DWORD_PTR answer;
    ::SendMessageTimeoutW(HWND_BROADCAST, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &answer);
    double broadcastMs = (NowUs() - startedUs) / 1000.0;
    bool stillWaiting = WaitsForTheMutex(program.ProcessId());
    EXPECT_LT(broadcastMs, 100.0) << "the broadcast waited for the start";
    EXPECT_TRUE(stillWaiting) << "the start ended its wait during the broadcast: the row shows nothing";
    ASSERT_TRUE(program.WaitForDialog()) << "it exited with " << program.ExitCode();
    std::cout << "broadcast answered in " << broadcastMs << " ms while the start waited\n";
}

TEST_P(BesideAnotherProgramsWindow, TheProgramStartsAndWorks)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog()) << "it exited with " << program.ExitCode();
    ExpectOneJumpPressedOnce(program);
}

TEST_P(BesideAnotherProgramsWindow, TwoStartsAtOnceLeaveOneRunningCopyThatPressesOnce)
{
    Program a;
    Program b;
    ExpectOneOfTwoStartsToRunAndPressOnce(a, b);
}

INSTANTIATE_TEST_SUITE_P(Each, BesideAnotherProgramsWindow,
                         testing::Values(Neighbour::Nothing, Neighbour::HoldsTheMutex, Neighbour::AMarkOfAnother,
                                         Neighbour::AMarkInItsOwnName),
                         [](const testing::TestParamInfo<Neighbour>& info) { return NeighbourName(info.param); });

namespace {

// What became of the first copy, or of what held its name, by the time the
// user starts the program again.
enum class FirstCopy {
    BesideAMarkThatWent,  // another program's window marked in its own name stood beside it, and went since
    HungAndMinimised,      // its threads stopped, as in a copy that hangs
};

const char* FirstCopyName(FirstCopy what)
{
    return what == FirstCopy::BesideAMarkThatWent ? "BesideAMarkThatWent" : "HungAndMinimised";
}

// Every thread of a process stopped, as a hung program's are, until Resume.
class Suspended {
public:
    explicit Suspended(DWORD dwProcessId)
    {
        for (DWORD dwThreadId : ThreadsOf(dwProcessId)) {
            HANDLE hThread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, dwThreadId);
            if (hThread != nullptr && ::SuspendThread(hThread) != static_cast<DWORD>(-1))
                m_threads.push_back(hThread);
            else if (hThread != nullptr)
                ::CloseHandle(hThread);
        }
    }
    ~Suspended() { Resume(); }
    Suspended(const Suspended&) = delete;
    Suspended& operator=(const Suspended&) = delete;
    size_t Threads() const { return m_threads.size(); }
    void Resume()
    {
        for (HANDLE hThread : m_threads) {
            ::ResumeThread(hThread);
            ::CloseHandle(hThread);
        }
        m_threads.clear();
    }

private:
    std::vector<HANDLE> m_threads;
};

class AfterTheFirstCopy : public testing::TestWithParam<FirstCopy> {};

}  // namespace

TEST_P(AfterTheFirstCopy, ASecondStartEndsAsSoonAsBesideACopyThatAnswersAndLeavesOneCopyThatPressesOnce)
{
    std::unique_ptr<NeighbourWindow> neighbour(new NeighbourWindow(
        GetParam() == FirstCopy::BesideAMarkThatWent ? Neighbour::AMarkInItsOwnName : Neighbour::Nothing));
    Program first;
    ASSERT_TRUE(first.WaitForDialog());
    neighbour.reset();
    double plainMs;
    {
        LONGLONG startedUs = NowUs();
        Program plain;
        ASSERT_TRUE(plain.WaitForExit(5000)) << "a second start beside a copy that answers went on running";
        plainMs = (NowUs() - startedUs) / 1000.0;
    }
    FrontWindow front;  // the user is elsewhere, as when the game is in front
    std::unique_ptr<Suspended> hung;
    if (GetParam() == FirstCopy::HungAndMinimised) {
        ::ShowWindow(first.Dialog(), SW_MINIMIZE);
        ASSERT_TRUE(WaitUntil([&] { return ::IsIconic(first.Dialog()) != FALSE; }, 2000));
        hung.reset(new Suspended(first.ProcessId()));
        ASSERT_GT(hung->Threads(), 0u);
        DWORD_PTR answer;
        ASSERT_FALSE(::SendMessageTimeoutW(first.Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 500, &answer))
            << "the first copy still answers";
        ASSERT_TRUE(::IsIconic(first.Dialog())) << "the first copy came up before it hung";
    }

    Program second;
    if (hung) {
        // A copy that hangs is what a window that claims to be one looks like:
        // the start runs once its bound has passed, and when the copy goes on,
        // the one that holds the mutex stays.
        ASSERT_TRUE(second.WaitForDialog()) << "beside a copy that hangs, the start never ran";
        hung->Resume();
        ASSERT_TRUE(second.WaitForExit(10000)) << "the start went on running once the copy that hung went on";
        EXPECT_EQ(second.ExitCode(), 0u);
        EXPECT_FALSE(first.WaitForExit(0));
        EXPECT_TRUE(WaitUntil([&] { return !::IsIconic(first.Dialog()); }, 3000))
            << "the first copy did not come up once it went on";
        ExpectOneJumpPressedOnce(first);
        return;
    }
    LONGLONG startedUs = NowUs();
    bool ended = second.WaitForExit(3000);
    double secondMs = (NowUs() - startedUs) / 1000.0;
    ASSERT_TRUE(ended) << "the second start went on running";
    EXPECT_EQ(second.ExitCode(), 0u);
    // A start blocked for a second on the first copy stands out against one
    // that hands over to a copy that answers.
    EXPECT_LT(secondMs, plainMs + 600) << "a plain second start ended in " << plainMs << " ms";
    EXPECT_FALSE(first.WaitForExit(0));
    ExpectOneJumpPressedOnce(first);
}

INSTANTIATE_TEST_SUITE_P(Each, AfterTheFirstCopy,
                         testing::Values(FirstCopy::BesideAMarkThatWent, FirstCopy::HungAndMinimised),
                         [](const testing::TestParamInfo<FirstCopy>& info) { return FirstCopyName(info.param); });

namespace {

struct HeldCase {
    const char* name;
    int starts;    // started at once while the first copy is held
    DWORD heldMs;  // how long its main thread is held
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

// As a cold or busy machine holds a copy, once it has marked its window and
// before its dialog shows: its main thread, which alone makes the dialog.
class WhileTheFirstIsHeldBeforeItsDialogShows : public testing::TestWithParam<HeldCase> {};

}  // namespace

TEST_P(WhileTheFirstIsHeldBeforeItsDialogShows, StartsHandOverToItAndItPressesOnceWhenItGoesOn)
{
    const HeldCase& c = GetParam();
    Program first;
    DWORD since = ::GetTickCount();
    while (!IsMarkedAsRunningCopy(first.ProcessId()) && ::GetTickCount() - since < 20000) {
    }
    ASSERT_TRUE(IsMarkedAsRunningCopy(first.ProcessId())) << "the first copy never marked its window";
    ASSERT_NE(::SuspendThread(first.MainThread()), static_cast<DWORD>(-1));
    LONGLONG heldUs = NowUs();
    bool shownBeforeHeld = FindProcessWindow(first.ProcessId(), kMainCaption) != nullptr;

    std::vector<std::unique_ptr<Program>> starts;
    for (int i = 0; i < c.starts; ++i)
        starts.emplace_back(new Program);
    // Held longer than a start waits, the copy is what a window that claims to
    // be one looks like: a start runs beside it, until it goes on.
    bool anyRan = false;
    if (c.heldMs > 2000) {
        anyRan = WaitUntil(
            [&] {
                for (auto& start : starts)
                    if (FindProcessWindow(start->ProcessId(), kMainCaption) != nullptr)
                        return true;
                return false;
            },
            c.heldMs - 500);
    }
    LONGLONG leftUs = c.heldMs * 1000LL - (NowUs() - heldUs);
    if (leftUs > 0)
        ::Sleep(static_cast<DWORD>(leftUs / 1000));
    ::ResumeThread(first.MainThread());
    ASSERT_FALSE(shownBeforeHeld) << "the first copy's dialog showed before it was held";
    if (c.heldMs > 2000) {
        EXPECT_TRUE(anyRan) << "no start ran beside the copy held longer than a start waits";
    }
    for (auto& start : starts) {
        EXPECT_TRUE(start->WaitForExit(10000)) << "a start went on running once the held copy went on";
        EXPECT_EQ(start->ExitCode(), 0u);
    }
    ASSERT_TRUE(first.WaitForDialog());
    EXPECT_FALSE(first.WaitForExit(0));
    ExpectOneJumpPressedOnce(first);
}

const HeldCase kHeldCases[] = {
    { "OneStartWhileHeldForASecondAndAHalf", 1, 1500 },
    { "TwoStartsAtOnceWhileHungForEightSeconds", 2, 8000 },
};

INSTANTIATE_TEST_SUITE_P(Each, WhileTheFirstIsHeldBeforeItsDialogShows, testing::ValuesIn(kHeldCases),
                         [](const testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

namespace {

// Under Wine every program runs as administrator; one started with the linked
// token does not, as on Windows, where the tests must run as administrator
// for these, and may start a program without those rights.
#define SKIP_UNLESS_BOTH_RIGHTS(program)                                                      \
    if (ElevationTypeOf(::GetCurrentProcess()) != TokenElevationTypeFull)                     \
        GTEST_SKIP() << "the tests do not run as administrator";                              \
    if ((program).ProcessId() == 0)                                                           \
        GTEST_SKIP() << "a program without administrator rights cannot be started from here"

}  // namespace

namespace {

class StartsAsAdministrator : public testing::TestWithParam<int> {};

}  // namespace

// One start or two at once, as administrator, beside a copy without those
// rights: that copy ends, and one copy runs in its place, as administrator.
TEST_P(StartsAsAdministrator, BesideACopyWithoutEndThatCopyAndOneRunsInItsPlace)
{
    Program without(Rights::WithoutAdministrator);
    SKIP_UNLESS_BOTH_RIGHTS(without);
    ASSERT_TRUE(without.WaitForDialog());
    ASSERT_EQ(ElevationTypeOf(without.Process()), TokenElevationTypeLimited);
    Program a;
    std::unique_ptr<Program> b(GetParam() == 2 ? new Program : nullptr);
    ASSERT_TRUE(without.WaitForExit(5000)) << "the copy without administrator rights went on running";
    EXPECT_EQ(without.ExitCode(), 0u);
    if (b) {
        ExpectOneOfTwoStartsToRunAndPressOnce(a, *b);
        return;
    }
    ASSERT_TRUE(a.WaitForDialog());
    EXPECT_EQ(ElevationTypeOf(a.Process()), TokenElevationTypeFull);
    ExpectOneJumpPressedOnce(a);
}

INSTANTIATE_TEST_SUITE_P(Each, StartsAsAdministrator, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OneStart") : std::string("TwoAtOnce");
                         });

TEST(StartWithoutAdministrator, BesideACopyWithHandsOverToIt)
{
    Program elevated;
    ASSERT_TRUE(elevated.WaitForDialog());
    FrontWindow front;
    Program without(Rights::WithoutAdministrator);
    SKIP_UNLESS_BOTH_RIGHTS(without);
    ASSERT_TRUE(without.WaitForExit(5000)) << "the start without administrator rights went on running";
    EXPECT_EQ(without.ExitCode(), 0u);
    EXPECT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == elevated.Dialog(); }, 2000))
        << "the running dialog was not brought to the front";
    ExpectOneJumpPressedOnce(elevated);
}

namespace {

// Windows of the tests' own that claim to be a running copy holding the
// mutex, each marked in the tests' process's name, which answer a request to
// the front as given; and, where the row says, the copies' mutex held too.
enum class Claim { Silent, NotRunning, Served };

struct HostileCase {
    const char* name;
    Claim claim;
    int windows;
    bool nameHeld;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

LRESULT g_claimedAnswer = 0;

LRESULT CALLBACK ClaimingWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    static const UINT kToTheFront = ::RegisterWindowMessageW(kToTheFrontMessage);
    if (uMsg == kToTheFront)
        return g_claimedAnswer;
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// On a thread of their own, which answers nothing where they are silent.
class ClaimingWindows {
public:
    ClaimingWindows(Claim claim, int windows)
    {
        g_claimedAnswer = claim == Claim::Served ? kBroughtToTheFront : kNotRunning;
        m_thread = std::thread([this, claim, windows] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = &ClaimingWindowProc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.lpszClassName = L"Quorvel.Tests.ClaimingWindow";
            ::RegisterClassW(&wc);
            std::vector<HWND> made;
            for (int i = 0; i < windows; ++i) {
                HWND hWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, nullptr, WS_POPUP, 0, 0, 0, 0,
                                              nullptr, nullptr, wc.hInstance, nullptr);
                ::SetPropW(hWnd, kRunningCopyMark, AsProp(::GetCurrentProcessId()));
                // Every bit that a standing could claim.
                ::SetPropW(hWnd, kRunningCopyStanding, AsProp(0xFFFFFFFF));
                made.push_back(hWnd);
            }
            m_made = static_cast<int>(made.size());
            ::SetEvent(m_ready.Get());
            if (claim == Claim::Silent) {
                ::WaitForSingleObject(m_stop.Get(), INFINITE);
            } else {
                while (::MsgWaitForMultipleObjects(1, &m_stopHandle, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
                    HandleThreadMessages();
            }
            for (HWND hWnd : made) {
                ::RemovePropW(hWnd, kRunningCopyMark);
                ::RemovePropW(hWnd, kRunningCopyStanding);
                ::DestroyWindow(hWnd);
            }
        });
        ::WaitForSingleObject(m_ready.Get(), 10000);
    }
    ~ClaimingWindows()
    {
        ::SetEvent(m_stop.Get());
        m_thread.join();
    }
    ClaimingWindows(const ClaimingWindows&) = delete;
    ClaimingWindows& operator=(const ClaimingWindows&) = delete;
    int Made() const { return m_made; }

private:
    struct Event {
        HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ~Event() { ::CloseHandle(h); }
        HANDLE Get() const { return h; }
    };
    Event m_ready;
    Event m_stop;
    HANDLE m_stopHandle = m_stop.Get();
    int m_made = 0;
    std::thread m_thread;
};

class BesideWindowsThatClaimToBeACopy : public testing::TestWithParam<HostileCase> {};

}  // namespace

// They only delay a start: with the mutex free it runs at once, holding it;
// with the name held too, once its bound has passed. Either way a dialog
// shows and stays; the wait is a guard against a start that never ends.
TEST_P(BesideWindowsThatClaimToBeACopy, TheProgramShowsItsDialogAndStays)
{
    const HostileCase& c = GetParam();
    std::unique_ptr<NeighbourWindow> holder;
    if (c.nameHeld)
        holder.reset(new NeighbourWindow(Neighbour::HoldsTheMutex));
    ClaimingWindows claiming(c.claim, c.windows);
    ASSERT_EQ(claiming.Made(), c.windows);
    LONGLONG startedUs = NowUs();
    Program program;
    ASSERT_TRUE(program.WaitForDialog()) << "no dialog; the start exited with " << program.ExitCode();
    std::cout << "dialog after " << (NowUs() - startedUs) / 1000 << " ms\n";
    EXPECT_FALSE(program.WaitForExit(500)) << "the copy ended, with " << program.ExitCode();
    if (!c.nameHeld) {
        HANDLE hLock = ::OpenMutexW(SYNCHRONIZE, FALSE, RunningCopyLockName().c_str());
        ASSERT_NE(hLock, nullptr);
        EXPECT_EQ(::WaitForSingleObject(hLock, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the copy runs without the mutex";
        ::CloseHandle(hLock);
    }
}

const HostileCase kHostileCases[] = {
    { "Silent", Claim::Silent, 1, false },
    { "AnsweringNotRunning", Claim::NotRunning, 1, false },
    { "AnsweringServed", Claim::Served, 1, false },
    { "TwelveSilent", Claim::Silent, 12, false },
    { "TwelveAnsweringNotRunning", Claim::NotRunning, 12, false },
    { "SilentBesideAHeldName", Claim::Silent, 1, true },
    { "AnsweringNotRunningBesideAHeldName", Claim::NotRunning, 1, true },
    { "TwelveSilentBesideAHeldName", Claim::Silent, 12, true },
};

INSTANTIATE_TEST_SUITE_P(Each, BesideWindowsThatClaimToBeACopy, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// A mutex of the name made with rights that let no other program open it, as
// the default security of another account's copy may: a start cannot open it
// while it stands, and takes the name once it is free.
TEST(AStartBesideAMutexItCannotOpen, OpensItAgainOnceTheNameIsFreeAndRunsHoldingIt)
{
    PSECURITY_DESCRIPTOR security = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;GA;;;SY)", SDDL_REVISION_1, &security,
                                                                       nullptr));
    SECURITY_ATTRIBUTES attributes = { sizeof(attributes), security, FALSE };
    HANDLE hTheirs = ::CreateMutexW(&attributes, TRUE, RunningCopyLockName().c_str());
    ::LocalFree(security);
    ASSERT_NE(hTheirs, nullptr);
    Program program;
    bool waited = WaitUntil([&] { return WaitsForTheMutex(program.ProcessId()); }, 10000);
    ::ReleaseMutex(hTheirs);
    ::CloseHandle(hTheirs);
    ASSERT_TRUE(waited) << "the start never waited";
    ASSERT_TRUE(program.WaitForDialog()) << "it exited with " << program.ExitCode();
    HANDLE hLock = ::OpenMutexW(SYNCHRONIZE, FALSE, RunningCopyLockName().c_str());
    ASSERT_NE(hLock, nullptr) << "the copy runs without the mutex: it never opened the name again";
    EXPECT_EQ(::WaitForSingleObject(hLock, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the copy does not hold it";
    ::CloseHandle(hLock);
}

namespace {

// A desktop of the session besides the tests' own, as a desktop switcher or
// a kiosk shell makes, and a copy of the program started there.
class OnASecondDesktop {
public:
    OnASecondDesktop()
    {
        m_hDesktop = ::CreateDesktopW(kName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (m_hDesktop == nullptr)
            return;
        std::wstring path = QuorvelPath();
        std::wstring commandLine = L"\"" + path + L"\"";
        std::wstring desktop = std::wstring(L"WinSta0\\") + kName;
        STARTUPINFOW si = { sizeof(si) };
        si.lpDesktop = &desktop[0];
        if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              ExeDirectory().c_str(), &si, &m_pi)
            || !shared::RunInTheTestsJob(&m_pi))
            m_pi = {};
    }
    ~OnASecondDesktop()
    {
        if (m_pi.hProcess != nullptr) {
            ::TerminateProcess(m_pi.hProcess, 99);
            ::WaitForSingleObject(m_pi.hProcess, 10000);
            ::CloseHandle(m_pi.hThread);
            ::CloseHandle(m_pi.hProcess);
        }
        if (m_hDesktop != nullptr)
            ::CloseDesktop(m_hDesktop);
    }
    OnASecondDesktop(const OnASecondDesktop&) = delete;
    OnASecondDesktop& operator=(const OnASecondDesktop&) = delete;

    bool Started() const { return m_pi.hProcess != nullptr; }
    bool HasEnded() const { return ::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_OBJECT_0; }
    // Its copy's window on that desktop carries its mark: it runs.
    bool Runs() const
    {
        Search search = { m_pi.dwProcessId, false };
        ::EnumDesktopWindows(m_hDesktop, &IsItsMarkedWindow, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    static constexpr wchar_t kName[] = L"Quorvel.Tests.Second";

private:
    struct Search {
        DWORD processId;
        bool found;
    };
    static BOOL CALLBACK IsItsMarkedWindow(HWND hWnd, LPARAM lParam)
    {
        Search* search = reinterpret_cast<Search*>(lParam);
        DWORD processId = 0;
        ::GetWindowThreadProcessId(hWnd, &processId);
        search->found = processId == search->processId
            && ::GetPropW(hWnd, kRunningCopyMark) == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(processId));
        return !search->found;
    }

    HDESK m_hDesktop = nullptr;
    PROCESS_INFORMATION m_pi = {};
};

}  // namespace

// Copies are found by the desktop's windows: each desktop has a mutex of its
// own, and a start on a second one runs at once, holding that one.
TEST(AStartOnASecondDesktop, RunsHoldingThatDesktopsMutexBesideACopyOnTheFirst)
{
    Program first;
    ASSERT_TRUE(first.WaitForDialog());
    OnASecondDesktop second;
    ASSERT_TRUE(second.Started()) << "no second desktop, or no program started on it";
    ASSERT_TRUE(WaitUntil([&] { return second.Runs() || second.HasEnded(); }, 20000)) << "the start there never ran";
    ASSERT_FALSE(second.HasEnded());
    HANDLE hLock = ::OpenMutexW(SYNCHRONIZE, FALSE, RunningCopyLockName(OnASecondDesktop::kName).c_str());
    ASSERT_NE(hLock, nullptr) << "no mutex of the second desktop: its copy runs without one";
    EXPECT_EQ(::WaitForSingleObject(hLock, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the copy there does not hold it";
    ::CloseHandle(hLock);
    EXPECT_FALSE(first.WaitForExit(0));
}

// A start that takes the mutex installs its hook at once: a copy that closes
// lets go of it only once its hook and presses have stopped, so that a release
// in between is never pressed by both. The tests take the mutex as it is let
// go of, and look at once at the threads that the copy's input ran on.
TEST(ACopyThatCloses, LetsGoOfTheMutexOnlyOnceItsInputHasStopped)
{
    Program copy;
    ASSERT_TRUE(copy.WaitForDialog());
    ASSERT_TRUE(copy.WaitForStatus(kFirstPointStatus));
    std::vector<DWORD> before = ThreadsOf(copy.ProcessId());
    HANDLE hLock = ::OpenMutexW(SYNCHRONIZE, FALSE, RunningCopyLockName().c_str());
    ASSERT_NE(hLock, nullptr);
    ::PostMessageW(copy.Dialog(), WM_CLOSE, 0, 0);
    DWORD taken = ::WaitForSingleObject(hLock, 10000);
    std::vector<DWORD> at = ThreadsOf(copy.ProcessId());
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED)
        ::ReleaseMutex(hLock);
    ::CloseHandle(hLock);
    ASSERT_TRUE(taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED);
    // Its input runs on two threads of its own, the hook's and the presser's;
    // Wine may keep threads of its own in the process until it ends.
    const size_t kInputThreads = 2;
    ASSERT_GT(before.size(), kInputThreads);
    size_t stillThere = 0;
    for (DWORD thread : at)
        stillThere += thread != ::GetThreadId(copy.MainThread()) && std::count(before.begin(), before.end(), thread);
    EXPECT_LE(stillThere, before.size() - 1 - kInputThreads)
        << "the copy let go of the mutex while " << stillThere << " of the " << before.size() - 1
        << " threads beside its main one ran";
    EXPECT_TRUE(copy.WaitForExit(10000));
}
