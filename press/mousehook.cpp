#include "mousehook.h"

#include <math.h>

#include "../framework/afxwin.h"
#include "../ui/quorveldlg.h"
#include "leftpress.h"

HHOOK g_hMouseHook = nullptr;
CQuorvelDlg* g_pMainDlg = nullptr;
int g_nStep = 0;
POINT g_ptFirst = { 0, 0 };
POINT g_ptSecond = { 0, 0 };

namespace {

SRWLOCK s_sequenceLock = SRWLOCK_INIT;

struct HookThread {
    HANDLE hThread;
    DWORD dwThreadId;
    HINSTANCE hInstance;
    HANDLE hInstalled;  // set once the thread has tried to install the hook
    HHOOK hHook;
    BOOL bRemoved;
};
HookThread s_hookThread;

DWORD WINAPI HookThreadProc(LPVOID)
{
    MSG msg;
    // Gives the thread its message queue before the hook can call into it.
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    s_hookThread.hHook = ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHookProc, s_hookThread.hInstance, 0);
    ::SetEvent(s_hookThread.hInstalled);
    if (s_hookThread.hHook == nullptr)
        return 0;
    // The hook's calls arrive while the thread waits here for messages.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    s_hookThread.bRemoved = ::UnhookWindowsHookEx(s_hookThread.hHook);
    return 0;
}

}  // namespace

CSequenceLock::CSequenceLock()
{
    ::AcquireSRWLockExclusive(&s_sequenceLock);
}

CSequenceLock::~CSequenceLock()
{
    ::ReleaseSRWLockExclusive(&s_sequenceLock);
}

BOOL InstallMouseHook()
{
    if (g_hMouseHook != nullptr)
        RemoveMouseHook();
    s_hookThread = HookThread{};
    s_hookThread.hInstance = AfxGetApp()->m_hInstance;
    s_hookThread.hInstalled = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    s_hookThread.hThread = ::CreateThread(nullptr, 0, &HookThreadProc, nullptr, 0, &s_hookThread.dwThreadId);
    if (s_hookThread.hThread != nullptr) {
        // The hook is worth its place only if it never keeps an event waiting.
        ::SetThreadPriority(s_hookThread.hThread, THREAD_PRIORITY_TIME_CRITICAL);
        ::WaitForSingleObject(s_hookThread.hInstalled, INFINITE);
    }
    ::CloseHandle(s_hookThread.hInstalled);
    g_hMouseHook = s_hookThread.hHook;
    if (g_hMouseHook == nullptr && s_hookThread.hThread != nullptr) {
        // Without a hook the thread has ended at once.
        ::WaitForSingleObject(s_hookThread.hThread, INFINITE);
        ::CloseHandle(s_hookThread.hThread);
    }
    return g_hMouseHook != nullptr;
}

BOOL RemoveMouseHook()
{
    if (g_hMouseHook == nullptr)
        return FALSE;
    ::PostThreadMessageW(s_hookThread.dwThreadId, WM_QUIT, 0, 0);
    ::WaitForSingleObject(s_hookThread.hThread, INFINITE);
    ::CloseHandle(s_hookThread.hThread);
    g_hMouseHook = nullptr;
    return s_hookThread.bRemoved;
}

// Runs on the hook's thread for every mouse event of the desktop: it only
// classifies and records, and never waits; the press and the dialog's refresh
// run elsewhere.
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION && wParam == WM_MBUTTONUP)
        HandleMiddleButtonUp();
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

int ComputeHoldTime(POINT ptFrom, POINT ptTo, double dCoefficient)
{
    int dx = ptFrom.x - ptTo.x;
    int dy = ptFrom.y - ptTo.y;
    int nSquare = dx * dx + dy * dy;
    double dDistance = sqrt(static_cast<double>(nSquare));
    return static_cast<int>(dDistance * dCoefficient);
}

void HandleMiddleButtonUp(const CJumpOperations& operations)
{
    POINT p = { 0, 0 };
    operations.pfnGetCursorPos(&p);
    CSequenceLock lock;
    if (g_nStep == 1) {
        g_ptFirst = p;
        g_nStep = 2;
    } else if (g_nStep == 2) {
        g_ptSecond = p;
        // The coefficient in force at the second release times this jump.
        operations.pfnStartPress(ComputeHoldTime(g_ptFirst, g_ptSecond, operations.pfnGetCoefficient()));
        g_nStep = 1;
    }
    operations.pfnRefreshDisplay();
}

namespace {

double GetDialogCoefficient()
{
    return g_pMainDlg->m_dCoefficient;
}

void RefreshDialog()
{
    if (g_pMainDlg != nullptr)
        g_pMainDlg->PostRefreshDisplay();
}

}  // namespace

void HandleMiddleButtonUp()
{
    static const CJumpOperations s_operations = {
        &::GetCursorPos, &GetDialogCoefficient, &QueueLeftPress, &RefreshDialog,
    };
    HandleMiddleButtonUp(s_operations);
}
