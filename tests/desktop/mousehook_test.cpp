// The hook's callback as the system calls it: in hooks of the test's own on a
// thread that does nothing else, as the program's hook thread is, fed releases
// of the middle button through the system's input.
#include <gtest/gtest.h>

#include <vector>

#include "../../framework/afxwin.h"
#include "../../press/mousehook.h"
#include "../../press/sequence.h"
#include "../../ui/quorveldlg.h"

namespace {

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
        // The later hook is called first and passes each event on to the earlier.
        std::vector<HHOOK> hooks;
        for (int i = 0; i < self->m_nHooks; ++i)
            if (HHOOK hHook = ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHookProc, ::GetModuleHandleW(nullptr), 0))
                hooks.push_back(hHook);
        self->m_nInstalled = static_cast<int>(hooks.size());
        ::SetEvent(self->m_hReady);
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        for (HHOOK hHook : hooks)
            ::UnhookWindowsHookEx(hHook);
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

struct HookCase {
    const char* name;
    int hooks;
    int releases;
    int endStep;  // the releases counted, once each: an odd number leaves step 2
};

void PrintTo(const HookCase& c, std::ostream* os) { *os << c.name; }

const HookCase kCases[] = {
    { "OneHookOneRelease", 1, 1, 2 },
    { "TwoHooksOneReleaseCountsOnce", 2, 1, 2 },
    { "TwoHooksThreeReleasesAtOnePlaceCountThree", 2, 3, 2 },
    { "OneHookTwoReleasesAtOnePlaceCountTwo", 1, 2, 1 },
};

class MouseHook : public testing::TestWithParam<HookCase> {};

int Step()
{
    CSequenceLock lock;
    return g_nStep;
}

}  // namespace

TEST_P(MouseHook, CountsEveryReleaseOnceHoweverManyOfItsHooksSeeIt)
{
    const HookCase& c = GetParam();
    // The dialog only times a press, which is queued and never runs: the
    // presses of the program are not started here.
    CWinApp app;
    CQuorvelDlg dialog;
    {
        CSequenceLock lock;
        g_pMainDlg = &dialog;
        dialog.m_dCoefficient = 2.5;
        g_nStep = 1;
        g_ptFirst = { -1, -1 };
    }
    {
        HookThread thread(c.hooks);
        ASSERT_EQ(thread.Installed(), c.hooks);
        const POINT pt = { 600, 500 };
        ReleaseMiddleButtonAt(pt, c.releases);
        // Ample time for a batch to pass the hooks.
        ::Sleep(500);
        CSequenceLock lock;
        EXPECT_EQ(g_ptFirst.x, pt.x);
        EXPECT_EQ(g_ptFirst.y, pt.y);
    }
    EXPECT_EQ(Step(), c.endStep);
}

INSTANTIATE_TEST_SUITE_P(Each, MouseHook, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });
