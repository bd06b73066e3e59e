// The hook's callback as the system calls it: in a hook of the test's own on a
// thread that does nothing else, as the program's hook thread is, fed releases
// of the middle button through the system's input. The jumps they make are
// pressed by the program's presser, and counted in a hook of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../base/ownedhandle.h"
#include "../../framework/afxwin.h"
#include "../../press/mousehook.h"
#include "../../press/programpresser.h"
#include "../../press/sequence.h"
#include "../../ui/quorveldlg.h"
#include "../../harness/input.h"
#include "../../harness/program.h"
#include "../importswap.h"

namespace {

// The button-downs that pass the hooks: one a jump, each of 0 ms.
LONG g_buttonDowns = 0;

LRESULT CALLBACK CountButtonDowns(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION && wParam == WM_LBUTTONDOWN)
        ::InterlockedIncrement(&g_buttonDowns);
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

class HookThread {
public:
    HookThread()
    {
        // As the program's installation hands them to its hook.
        g_pJumpOperations = &CQuorvelDlg::JumpOperations();
        m_hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hThread = ::CreateThread(nullptr, 0, &HookThread::ThreadProc, this, 0, &m_dwThreadId);
        ::WaitForSingleObject(m_hReady, 10000);
    }
    ~HookThread()
    {
        ::PostThreadMessageW(m_dwThreadId, WM_QUIT, 0, 0);
        ::WaitForSingleObject(m_hThread, 10000);
        ::CloseHandle(m_hThread);
        ::CloseHandle(m_hReady);
    }
    HookThread(const HookThread&) = delete;
    HookThread& operator=(const HookThread&) = delete;
    bool Installed() const { return m_bInstalled; }

private:
    static DWORD WINAPI ThreadProc(LPVOID lpParameter)
    {
        HookThread* self = static_cast<HookThread*>(lpParameter);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // The later hook is called first and passes each event on to the
        // earlier: the counter comes last, as a hook of another program would.
        HHOOK hCounter = ::SetWindowsHookExW(WH_MOUSE_LL, &CountButtonDowns, ::GetModuleHandleW(nullptr), 0);
        HHOOK hHook = ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHookProc, ::GetModuleHandleW(nullptr), 0);
        self->m_bInstalled = hCounter != nullptr && hHook != nullptr;
        ::SetEvent(self->m_hReady);
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        if (hHook != nullptr)
            ::UnhookWindowsHookEx(hHook);
        if (hCounter != nullptr)
            ::UnhookWindowsHookEx(hCounter);
        return 0;
    }

    bool m_bInstalled = false;
    HANDLE m_hReady;
    HANDLE m_hThread;
    DWORD m_dwThreadId = 0;
};

// Releases of the middle button at one place, in one batch: as close together
// as input comes, all in the same millisecond or nearly.
void ReleaseMiddleButtonAt(POINT pt, int nReleases)
{
    std::vector<INPUT> inputs;
    harness::AddMiddleReleasesAt(&inputs, pt, nReleases);
    harness::SendInputs(inputs);
}

// Every release counted once makes releases / 2 jumps and leaves step 2 after
// an odd number; a release missed or counted twice changes either.
struct HookCase {
    const char* name;
    int releases;
    LONG jumps;
    int endStep;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

const HookCase kCases[] = {
    { "OneRelease", 1, 0, 2 },
    { "TwoReleasesAtOnePlaceCountTwo", 2, 1, 1 },
    { "FiveReleasesAtOnePlaceCountFive", 5, 2, 2 },
};

class MouseHook : public testing::TestWithParam<HookCase> {
protected:
    // The presser starts once in a process, as in the program.
    static void SetUpTestSuite() { StartPrimaryPresses(); }
    static void TearDownTestSuite() { StopPrimaryPresses(); }
};

int Step()
{
    CSequenceLock lock;
    return g_nStep;
}

// A main dialog without a window, published to the sequence as the program's
// is, with presses of 0 ms; withdrawn as it goes.
class PublishedDialog {
public:
    PublishedDialog()
    {
        CSequenceLock lock;
        g_pMainDlg = &m_dialog;
        m_dialog.m_dCoefficient = 0;
        g_nStep = 1;
    }
    ~PublishedDialog()
    {
        CSequenceLock lock;
        g_pMainDlg = nullptr;
    }
    PublishedDialog(const PublishedDialog&) = delete;
    PublishedDialog& operator=(const PublishedDialog&) = delete;

private:
    CWinApp m_app;
    CQuorvelDlg m_dialog;
};

}  // namespace

TEST_P(MouseHook, CountsEveryReleaseOnce)
{
    const HookCase& c = GetParam();
    // The dialog only times the presses, of 0 ms each; it has no window.
    PublishedDialog dialog;
    {
        CSequenceLock lock;
        g_ptFirst = { -1, -1 };
    }
    ::InterlockedExchange(&g_buttonDowns, 0);
    {
        HookThread thread;
        ASSERT_TRUE(thread.Installed());
        const POINT pt = { 600, 500 };
        ReleaseMiddleButtonAt(pt, c.releases);
        // Ample time for a batch to pass the hooks, and for its presses, 30 ms
        // apart, to follow.
        ::Sleep(800);
        CSequenceLock lock;
        EXPECT_EQ(g_ptFirst.x, pt.x);
        EXPECT_EQ(g_ptFirst.y, pt.y);
    }
    EXPECT_EQ(::InterlockedCompareExchange(&g_buttonDowns, 0, 0), c.jumps);
    EXPECT_EQ(Step(), c.endStep);
}

INSTANTIATE_TEST_SUITE_P(Each, MouseHook, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });

namespace {

// The fakes refuse only the thread that installs the hook, or any thread
// while g_refuseThread is 0: nothing else of the test is made to fail.
DWORD g_refuseThread = 0;
bool Refused()
{
    return g_refuseThread == 0 || ::GetCurrentThreadId() == g_refuseThread;
}
HANDLE WINAPI RefusedCreateEvent(LPSECURITY_ATTRIBUTES a, BOOL bManual, BOOL bInitial, LPCWSTR pszName)
{
    if (Refused()) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return ::CreateEventExW(a, pszName, (bManual ? CREATE_EVENT_MANUAL_RESET : 0) | (bInitial ? CREATE_EVENT_INITIAL_SET : 0),
                            EVENT_ALL_ACCESS);
}
HANDLE WINAPI RefusedCreateThread(LPSECURITY_ATTRIBUTES a, SIZE_T size, LPTHREAD_START_ROUTINE pfn, LPVOID p,
                                  DWORD dwFlags, LPDWORD pdwId)
{
    if (Refused()) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return ::CreateRemoteThread(::GetCurrentProcess(), a, size, pfn, p, dwFlags, pdwId);
}
HHOOK WINAPI RefusedSetWindowsHookEx(int, HOOKPROC, HINSTANCE, DWORD)
{
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

HWND WINAPI RefusedCreateWindowEx(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID)
{
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

DWORD WINAPI InstallOnThisThread(LPVOID pResult)
{
    *static_cast<BOOL*>(pResult) = InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations());
    return 0;
}

struct RefusalCase {
    const char* name;
    const char* function;
    void* fake;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

const RefusalCase kRefusals[] = {
    { "NoEvent", "CreateEventW", reinterpret_cast<void*>(&RefusedCreateEvent) },
    { "NoThread", "CreateThread", reinterpret_cast<void*>(&RefusedCreateThread) },
    { "NoHook", "SetWindowsHookExW", reinterpret_cast<void*>(&RefusedSetWindowsHookEx) },
    // The window that the hook's thread is stopped by.
    { "NoWindow", "CreateWindowExW", reinterpret_cast<void*>(&RefusedCreateWindowEx) },
};

class RefusedInstall : public testing::TestWithParam<RefusalCase> {};

}  // namespace

// Whatever the system refuses, the installation returns FALSE at once and
// leaves no hook, thread or handle behind; the next one works.
TEST_P(RefusedInstall, FailsAtOnceLeavingNothingAndTheNextInstallWorks)
{
    const RefusalCase& c = GetParam();
    {
        CSequenceLock lock;
        g_nStep = 1;
    }
    DWORD dwHandlesBefore = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &dwHandlesBefore);
    BOOL bInstalled = TRUE;
    HANDLE hInstaller = ::CreateThread(nullptr, 0, &InstallOnThisThread, &bInstalled, CREATE_SUSPENDED, &g_refuseThread);
    ASSERT_NE(hInstaller, nullptr);
    if (c.fake == reinterpret_cast<void*>(&RefusedSetWindowsHookEx)
        || c.fake == reinterpret_cast<void*>(&RefusedCreateWindowEx))
        g_refuseThread = 0;  // made on the hook's own thread
    {
        ImportSwap swap(c.function, c.fake);
        ASSERT_TRUE(swap.Swapped()) << c.function << " is not among the imports";
        ::ResumeThread(hInstaller);
        DWORD dwWait = ::WaitForSingleObject(hInstaller, 5000);
        EXPECT_EQ(dwWait, static_cast<DWORD>(WAIT_OBJECT_0)) << "the installation did not return";
    }
    ::CloseHandle(hInstaller);
    EXPECT_FALSE(bInstalled);
    EXPECT_EQ(g_hMouseHook, nullptr);
    EXPECT_FALSE(RemoveMouseHook());
    ReleaseMiddleButtonAt({ 600, 500 }, 1);
    ::Sleep(300);
    EXPECT_EQ(Step(), 1) << "a hook was left that sees releases";
    DWORD dwHandlesAfter = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &dwHandlesAfter);
    EXPECT_EQ(dwHandlesAfter, dwHandlesBefore);

    ASSERT_TRUE(InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations()));
    ReleaseMiddleButtonAt({ 600, 500 }, 1);
    ::Sleep(300);
    EXPECT_EQ(Step(), 2);
    EXPECT_TRUE(RemoveMouseHook());
    EXPECT_EQ(g_hMouseHook, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Each, RefusedInstall, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// The hook's thread refreshes the dialog by a message to its window. A post
// to no window goes to the posting thread's own queue, where the hook's thread
// would take it for one of its own.
TEST(DialogRefresh, AskedOfADialogWithNoWindowPostsNothing)
{
    PublishedDialog dialog;
    {
        CSequenceLock lock;
        CQuorvelDlg::JumpOperations().pfnRefreshDisplay();
    }
    MSG msg;
    EXPECT_FALSE(::PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
        << "message " << std::hex << msg.message << " posted to the asking thread";
}

TEST(MouseHookInstall, AReleaseWhileTheDialogHasNoWindowLeavesTheHookAsItIs)
{
    PublishedDialog dialog;
    ASSERT_TRUE(InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations()));
    HHOOK hHook = g_hMouseHook;
    ReleaseMiddleButtonAt({ 600, 500 }, 1);
    ::Sleep(300);
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(g_hMouseHook, hHook) << "the hook was installed again";
    EXPECT_TRUE(RemoveMouseHook());
}

namespace {

// Messages that any program can post to the hook's thread or send to its
// windows, which it finds as the test does here.
struct ForeignMessages {
    const char* name;
    bool toWindows;  // sent to each window of the thread, or posted to the thread
    UINT first, last;
};

void PrintTo(const ForeignMessages& c, std::ostream* os) { *os << c.name; }

const ForeignMessages kForeignMessages[] = {
    // The program's windows take their own messages from WM_APP up; the same
    // numbers at the hook's thread are not the hook's.
    { "TheProgramsOwnRangePostedToTheThread", false, WM_APP, WM_APP + 15 },
    { "AQuitPostedToTheThread", false, WM_QUIT, WM_QUIT },
    { "PrivateMessagesSentToItsWindows", true, WM_USER, WM_USER + 15 },
    { "ACloseSentToItsWindows", true, WM_CLOSE, WM_CLOSE },
    { "AQuitSentToItsWindows", true, WM_QUIT, WM_QUIT },
};

class ForeignMessage : public testing::TestWithParam<ForeignMessages> {};

std::vector<HWND> MessageOnlyWindowsOf(DWORD dwThread)
{
    std::vector<HWND> windows;
    for (HWND hWnd = nullptr; (hWnd = ::FindWindowExW(HWND_MESSAGE, hWnd, nullptr, nullptr)) != nullptr;)
        if (::GetWindowThreadProcessId(hWnd, nullptr) == dwThread)
            windows.push_back(hWnd);
    return windows;
}

}  // namespace

// Neither stops the hook's thread nor installs its hook again: the hook sees
// releases after them, and its removal ends the thread at once.
TEST_P(ForeignMessage, LeavesTheHookAsItIs)
{
    const ForeignMessages& c = GetParam();
    {
        CSequenceLock lock;
        g_nStep = 1;
    }
    std::vector<DWORD> before = harness::ThreadsOf(::GetCurrentProcessId());
    ASSERT_TRUE(InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations()));
    HHOOK hHook = g_hMouseHook;
    int nDelivered = 0;
    for (DWORD dwThread : harness::ThreadsOf(::GetCurrentProcessId())) {
        if (std::find(before.begin(), before.end(), dwThread) != before.end())
            continue;
        for (UINT message = c.first; message <= c.last; ++message) {
            if (!c.toWindows) {
                nDelivered += ::PostThreadMessageW(dwThread, message, 0, 0) ? 1 : 0;
                continue;
            }
            for (HWND hWnd : MessageOnlyWindowsOf(dwThread))
                nDelivered += ::SendNotifyMessageW(hWnd, message, 0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(nDelivered, 0) << "no new thread took them";
    ::Sleep(300);
    EXPECT_EQ(g_hMouseHook, hHook) << "the hook was installed again";
    ReleaseMiddleButtonAt({ 600, 500 }, 1);
    ::Sleep(300);
    EXPECT_EQ(Step(), 2) << "the hook no longer sees releases";
    EXPECT_TRUE(RemoveMouseHook()) << "the hook's thread did not end when the program asked it to";
}

INSTANTIATE_TEST_SUITE_P(Each, ForeignMessage, testing::ValuesIn(kForeignMessages),
                         [](const testing::TestParamInfo<ForeignMessages>& info) { return info.param.name; });

namespace {

// What keeps the hook's thread from ending, made by a fake of one call: the
// fakes act on every thread, and are in place only while the hook is removed.
BOOL WINAPI RefusedPostThreadMessage(DWORD, UINT, WPARAM, LPARAM)
{
    ::SetLastError(ERROR_NOT_ENOUGH_QUOTA);  // as for a queue that is full
    return FALSE;
}
HANDLE g_hUnhookMayReturn = nullptr;
BOOL WINAPI HeldUnhook(HHOOK hHook)
{
    ::WaitForSingleObject(g_hUnhookMayReturn, INFINITE);
    auto pfnUnhook = reinterpret_cast<BOOL(WINAPI*)(HHOOK)>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "UnhookWindowsHookEx")));
    return pfnUnhook(hHook);
}

DWORD WINAPI RemoveOnThisThread(LPVOID pResult)
{
    *static_cast<BOOL*>(pResult) = RemoveMouseHook();
    return 0;
}

struct StopCase {
    const char* name;
    const char* function;
    void* fake;
    // FALSE: the thread did not end in time, and the hook is left to it.
    BOOL removedAtFirst;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

const StopCase kStops[] = {
    { "AQueueThatTakesNoMoreMessages", "PostThreadMessageW", reinterpret_cast<void*>(&RefusedPostThreadMessage), TRUE },
    { "AThreadHeldOnItsWayOut", "UnhookWindowsHookEx", reinterpret_cast<void*>(&HeldUnhook), FALSE },
};

class HookThreadStop : public testing::TestWithParam<StopCase> {};

}  // namespace

// The dialog's thread removes the hook as it ends: it waits for the hook's
// thread a while, never for good, and says whether the hook went; a thread
// that has not ended keeps its hook, and none is installed over it.
TEST_P(HookThreadStop, RemovingTheHookNeverWaitsForGood)
{
    const StopCase& c = GetParam();
    COwnedHandle unhookMayReturn(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_hUnhookMayReturn = unhookMayReturn.Get();
    ASSERT_TRUE(InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations()));
    BOOL bRemoved = -1;
    COwnedHandle remover;
    DWORD dwWait;
    {
        ImportSwap swap(c.function, c.fake);
        ASSERT_TRUE(swap.Swapped()) << c.function << " is not among the imports";
        remover.Reset(::CreateThread(nullptr, 0, &RemoveOnThisThread, &bRemoved, 0, nullptr));
        // Well past the bound of the wait for the hook's thread.
        dwWait = ::WaitForSingleObject(remover.Get(), 10000);
        EXPECT_EQ(dwWait, static_cast<DWORD>(WAIT_OBJECT_0)) << "the removal waits for the hook's thread for good";
    }
    if (dwWait == WAIT_OBJECT_0 && !c.removedAtFirst) {
        EXPECT_NE(g_hMouseHook, nullptr);
        EXPECT_FALSE(InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations())) << "a hook installed over a thread still running";
    }
    ::SetEvent(unhookMayReturn.Get());
    ASSERT_EQ(::WaitForSingleObject(remover.Get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the removal still waits once the hook's thread is free";
    EXPECT_EQ(bRemoved, c.removedAtFirst);
    // Once the thread is free, the hook goes with it, and the next works.
    EXPECT_EQ(RemoveMouseHook(), !c.removedAtFirst);
    EXPECT_EQ(g_hMouseHook, nullptr);
    ASSERT_TRUE(InstallMouseHook(::GetModuleHandleW(nullptr), CQuorvelDlg::JumpOperations()));
    EXPECT_TRUE(RemoveMouseHook());
}

INSTANTIATE_TEST_SUITE_P(Each, HookThreadStop, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });
