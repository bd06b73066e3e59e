// The hook's callback as the system calls it: in hooks of the test's own on a
// thread that does nothing else, as the program's hook thread is, fed releases
// of the middle button through the system's input. The jumps they make are
// pressed by the program's presser, and counted in a hook of the test's own.
#include <gtest/gtest.h>

#include <vector>

#include "../../framework/afxwin.h"
#include "../../press/mousehook.h"
#include "../../press/programpresser.h"
#include "../../press/sequence.h"
#include "../../ui/quorveldlg.h"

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
    explicit HookThread(int nHooks) : m_nHooks(nHooks)
    {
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
    int Installed() const { return m_nInstalled; }

private:
    static DWORD WINAPI ThreadProc(LPVOID lpParameter)
    {
        HookThread* self = static_cast<HookThread*>(lpParameter);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // The later hook is called first and passes each event on to the
        // earlier: the counter comes last, as a hook of another program would.
        std::vector<HHOOK> hooks;
        HHOOK hCounter = ::SetWindowsHookExW(WH_MOUSE_LL, &CountButtonDowns, ::GetModuleHandleW(nullptr), 0);
        for (int i = 0; i < self->m_nHooks; ++i)
            if (HHOOK hHook = ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHookProc, ::GetModuleHandleW(nullptr), 0))
                hooks.push_back(hHook);
        self->m_nInstalled = hCounter != nullptr ? static_cast<int>(hooks.size()) : -1;
        ::SetEvent(self->m_hReady);
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        for (HHOOK hHook : hooks)
            ::UnhookWindowsHookEx(hHook);
        if (hCounter != nullptr)
            ::UnhookWindowsHookEx(hCounter);
        return 0;
    }

    int m_nHooks;
    int m_nInstalled = 0;
    HANDLE m_hReady;
    HANDLE m_hThread;
    DWORD m_dwThreadId = 0;
};

// Releases of the middle button at one place, in one batch: as close together
// as input comes, all in the same millisecond or nearly.
void ReleaseMiddleButtonAt(POINT pt, int nReleases)
{
    int width = ::GetSystemMetrics(SM_CXSCREEN);
    int height = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT move = {};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    move.mi.dx = (pt.x * 65536 + width - 1) / width;
    move.mi.dy = (pt.y * 65536 + height - 1) / height;
    std::vector<INPUT> inputs = { move };
    for (int i = 0; i < nReleases; ++i) {
        INPUT down = {};
        down.type = INPUT_MOUSE;
        down.mi.dwFlags = MOUSEEVENTF_MIDDLEDOWN;
        INPUT up = down;
        up.mi.dwFlags = MOUSEEVENTF_MIDDLEUP;
        inputs.insert(inputs.end(), { down, up });
    }
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Every release counted once makes releases / 2 jumps and leaves step 2 after
// an odd number; a release missed or counted twice changes either.
struct HookCase {
    const char* name;
    int hooks;
    int releases;
    LONG jumps;
    int endStep;
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

const HookCase kCases[] = {
    { "OneHookOneRelease", 1, 1, 0, 2 },
    { "TwoHooksOneReleaseCountsOnce", 2, 1, 0, 2 },
    { "TwoHooksThreeReleasesAtOnePlaceCountThree", 2, 3, 1, 2 },
    { "OneHookTwoReleasesAtOnePlaceCountTwo", 1, 2, 1, 1 },
    { "TwoHooksFiveReleasesAtOnePlaceCountFive", 2, 5, 2, 2 },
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

}  // namespace

TEST_P(MouseHook, CountsEveryReleaseOnceHoweverManyOfItsHooksSeeIt)
{
    const HookCase& c = GetParam();
    // The dialog only times the presses, of 0 ms each; it has no window.
    CWinApp app;
    CQuorvelDlg dialog;
    {
        CSequenceLock lock;
        g_pMainDlg = &dialog;
        dialog.m_dCoefficient = 0;
        g_nStep = 1;
        g_ptFirst = { -1, -1 };
    }
    ::InterlockedExchange(&g_buttonDowns, 0);
    {
        HookThread thread(c.hooks);
        ASSERT_EQ(thread.Installed(), c.hooks);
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
    CSequenceLock lock;
    g_pMainDlg = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Each, MouseHook, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });
