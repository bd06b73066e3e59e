// One running copy: a second start hands over to the first, and nothing that
// another program does with the copy's name or its looks switches that off or
// misleads it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "harness.h"

using namespace e2e;

namespace {

// One jump of 200 px at a coefficient of 1, and no more presses than one.
void ExpectOneJumpPressedOnce(Program& program)
{
    program.SetCoefficient(L"1");
    GameWindow game({ 400, 0, 1280, 1024 });
    PressWitness witness;  // the hold as it leaves the program; the window counts
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 500, 300 }, { 500, 500 }, &jump, 5000));
    std::vector<LONGLONG> holds = witness.HoldsUs();
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_NEAR(holds[0] / 1000.0, 200.0, 3.0);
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
    NoAccess,    // the mutex, which no one else may open: as a copy run as administrator holds it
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
    case Squatter::NoAccess:
        return "NoAccess";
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
    case Squatter::NoAccess: {
        // An empty access list, not a missing one: it grants nobody anything.
        SECURITY_DESCRIPTOR sd;
        ACL acl;
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        ::InitializeAcl(&acl, sizeof(acl), ACL_REVISION);
        ::SetSecurityDescriptorDacl(&sd, TRUE, &acl, FALSE);
        SECURITY_ATTRIBUTES sa = { sizeof(sa), &sd, FALSE };
        return ::CreateMutexW(&sa, TRUE, kInstanceMutexName);
    }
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
        if (GetParam() == Squatter::NoAccess) {
            HANDLE hOther = ::CreateMutexW(nullptr, FALSE, kInstanceMutexName);
            DWORD dwError = ::GetLastError();
            if (hOther != nullptr)
                ::CloseHandle(hOther);
            ASSERT_EQ(hOther, nullptr) << "the name can be opened";
            ASSERT_EQ(dwError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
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
                         testing::Values(Squatter::Nothing, Squatter::OpenMutex, Squatter::OwnedMutex, Squatter::Event,
                                         Squatter::NoAccess),
                         [](const testing::TestParamInfo<Squatter>& info) { return SquatterName(info.param); });

namespace {

// What became of the first copy, or of what held its name, by the time the
// user starts the program again.
enum class FirstCopy {
    NameHeldAndLetGo,  // another program held the copy's name when it started, and let go since
    HungAndMinimised,  // its threads stopped, as in a copy that hangs
};

const char* FirstCopyName(FirstCopy what)
{
    return what == FirstCopy::NameHeldAndLetGo ? "NameHeldAndLetGo" : "HungAndMinimised";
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
    HANDLE hHeld = GetParam() == FirstCopy::NameHeldAndLetGo ? ::CreateMutexW(nullptr, TRUE, kInstanceMutexName)
                                                              : nullptr;
    Program first;
    ASSERT_TRUE(first.WaitForDialog());
    if (hHeld != nullptr)
        ::CloseHandle(hHeld);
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
    LONGLONG startedUs = NowUs();
    bool ended = second.WaitForExit(3000);
    double secondMs = (NowUs() - startedUs) / 1000.0;
    if (hung)
        hung->Resume();
    ASSERT_TRUE(ended) << "the second start went on running";
    EXPECT_EQ(second.ExitCode(), 0u);
    // A start blocked for a second on the first copy stands out against one
    // that hands over to a copy that answers.
    EXPECT_LT(secondMs, plainMs + 600) << "a plain second start ended in " << plainMs << " ms";
    EXPECT_FALSE(first.WaitForExit(0));
    if (GetParam() == FirstCopy::HungAndMinimised) {
        EXPECT_TRUE(WaitUntil([&] { return !::IsIconic(first.Dialog()); }, 3000))
            << "the first copy did not come up once it went on";
    }
    ExpectOneJumpPressedOnce(first);
}

INSTANTIATE_TEST_SUITE_P(Each, AfterTheFirstCopy,
                         testing::Values(FirstCopy::NameHeldAndLetGo, FirstCopy::HungAndMinimised),
                         [](const testing::TestParamInfo<FirstCopy>& info) { return FirstCopyName(info.param); });

namespace {

typedef LONG(NTAPI* NtQueryMutantFn)(HANDLE hMutant, int nInformationClass, PVOID pInformation, ULONG cbInformation,
                                     PULONG pcbReturned);
struct MutantBasicInformation {
    LONG lCurrentCount;  // 1 while nobody owns it
    BOOLEAN bOwnedByCaller;
    BOOLEAN bAbandoned;
};

// Waits until some process owns the mutex of that name, looking without ever
// taking it, and as often as it can.
bool WaitUntilOwned(const wchar_t* name, DWORD timeoutMs)
{
    auto pfnQuery = reinterpret_cast<NtQueryMutantFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryMutant")));
    if (pfnQuery == nullptr)
        return false;
    const DWORD kMutantQueryState = 0x0001;
    HANDLE hMutex = nullptr;
    DWORD start = ::GetTickCount();
    bool owned = false;
    while (!owned && ::GetTickCount() - start < timeoutMs) {
        if (hMutex == nullptr)
            hMutex = ::OpenMutexW(SYNCHRONIZE | kMutantQueryState, FALSE, name);
        MutantBasicInformation info = {};
        owned = hMutex != nullptr && pfnQuery(hMutex, 0, &info, sizeof(info), nullptr) >= 0 && info.lCurrentCount <= 0;
    }
    if (hMutex != nullptr)
        ::CloseHandle(hMutex);
    return owned;
}

}  // namespace

TEST(SecondStart, WhileTheFirstIsHeldBeforeItsDialogShowsWaitsForItAndHandsOver)
{
    Program first;
    // Held as a cold or busy machine holds it, once it owns its start lock and
    // before its dialog shows: its main thread, which alone makes the dialog.
    ASSERT_TRUE(WaitUntilOwned(kInstanceMutexName, 20000)) << "the first copy never owned its start lock";
    ASSERT_NE(::SuspendThread(first.MainThread()), static_cast<DWORD>(-1));
    LONGLONG heldUs = NowUs();
    bool shownBeforeHeld = FindProcessWindow(first.ProcessId(), kMainCaption) != nullptr;

    Program second;
    LONGLONG leftUs = 1500000 - (NowUs() - heldUs);
    if (leftUs > 0)
        ::Sleep(static_cast<DWORD>(leftUs / 1000));
    ::ResumeThread(first.MainThread());
    ASSERT_FALSE(shownBeforeHeld) << "the first copy's dialog showed before it was held";
    ASSERT_TRUE(first.WaitForDialog());
    ASSERT_TRUE(second.WaitForExit(5000)) << "the second start went on running";
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_FALSE(first.WaitForExit(0));
    ExpectOneJumpPressedOnce(first);
}
