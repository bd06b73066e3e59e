#include "mousehook.h"

#include "../framework/afxwin.h"
#include "sequence.h"

HHOOK g_hMouseHook = nullptr;

namespace {

// A hook can stop being called without a word: Windows removes one that has
// overrun its time-out too often, and Wine forgets the others when a program
// with a hook of its own is killed. Once a second, while nothing has passed
// the hook, a watch looks whether the cursor has moved all the same.
#ifndef QUORVEL_HOOK_WATCH_MS
#define QUORVEL_HOOK_WATCH_MS 1000
#endif
const UINT kHookWatchMs = QUORVEL_HOOK_WATCH_MS;
// Posted by the watch to the hook's thread, which alone can install its hook.
const UINT WM_QUORVEL_HOOK_LOST = WM_APP + 1;

struct HookThread {
    HANDLE hThread;
    DWORD dwThreadId;
    HINSTANCE hInstance;
    HANDLE hInstalled;  // set once the thread has tried to install the hook
    HHOOK hHook;
    BOOL bRemoved;
    HANDLE hWatch;  // the watch's timer, on a thread of the system's pool
    // Written by the callback alone, the place before the count.
    volatile LONG lLastEventX;
    volatile LONG lLastEventY;
    volatile LONG lEventsSeen;
    LONG lEventsAtLastLook;  // the watch's own
};

// The event that the callback is passing on to the next hook, while it does.
struct PassingOn {
    WPARAM wParam;
    MSLLHOOKSTRUCT info;
    const PassingOn* pOuter;
};
// The hook's thread alone runs the callback.
const PassingOn* s_pPassingOn = nullptr;

// Two hooks with this callback on one thread see every event twice: the later
// one passes it on to the earlier, which is called then and there, inside the
// later one's call, with the very same event. The program's own thread never
// waits for events with two: the watch's swap holds both only between two
// calls that retrieve no message, so no event reaches either then. The check
// keeps a release counted once should the thread ever wait with two, as the
// tests make a thread do. Nothing else is the same event twice: two releases
// in one place and one millisecond are two.
bool IsPassingOn(WPARAM wParam, const MSLLHOOKSTRUCT& info)
{
    for (const PassingOn* p = s_pPassingOn; p != nullptr; p = p->pOuter)
        if (p->wParam == wParam && p->info.pt.x == info.pt.x && p->info.pt.y == info.pt.y
            && p->info.mouseData == info.mouseData && p->info.flags == info.flags && p->info.time == info.time
            && p->info.dwExtraInfo == info.dwExtraInfo)
            return true;
    return false;
}
HookThread s_hookThread;

HHOOK HookTheMouse()
{
    return ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHookProc, s_hookThread.hInstance, 0);
}

// Off the hook's thread: under Wine a thread that reads the cursor opens a
// connection of its own to the X server, which it then looks at whenever it
// waits, so that on the hook's thread every later event would cost more.
VOID CALLBACK WatchTheHook(PVOID, BOOLEAN)
{
    LONG lSeen = s_hookThread.lEventsSeen;
    if (lSeen != s_hookThread.lEventsAtLastLook) {
        s_hookThread.lEventsAtLastLook = lSeen;
        return;
    }
    // In physical pixels, as the hook's events are: on a scaled monitor the
    // logical reading would differ from the last event without any move.
    POINT pt;
    POINT ptLast = { s_hookThread.lLastEventX, s_hookThread.lLastEventY };
    if (!::GetPhysicalCursorPos(&pt) || s_hookThread.lEventsSeen != lSeen || (pt.x == ptLast.x && pt.y == ptLast.y))
        return;
    // Moved with no event seen: the hook is presumed lost. A program that
    // moved the cursor itself, which no hook sees, costs one needless
    // reinstall.
    s_hookThread.lLastEventX = pt.x;
    s_hookThread.lLastEventY = pt.y;
    ::PostThreadMessageW(s_hookThread.dwThreadId, WM_QUORVEL_HOOK_LOST, 0, 0);
}

// The new hook comes first, so that no event goes unseen.
void HookTheMouseAgain()
{
    HHOOK hNew = HookTheMouse();
    if (hNew == nullptr)
        return;  // the old one stays; the next look tries again
    HHOOK hOld = s_hookThread.hHook;
    s_hookThread.hHook = hNew;
    ::InterlockedExchangePointer(reinterpret_cast<PVOID*>(&g_hMouseHook), hNew);
    ::UnhookWindowsHookEx(hOld);
}

DWORD WINAPI HookThreadProc(LPVOID)
{
    MSG msg;
    // Gives the thread its message queue before the hook can call into it.
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    s_hookThread.hHook = HookTheMouse();
    ::SetEvent(s_hookThread.hInstalled);
    if (s_hookThread.hHook == nullptr)
        return 0;
    // The hook's calls arrive while the thread waits here for messages.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_QUORVEL_HOOK_LOST)
            HookTheMouseAgain();
    }
    s_hookThread.bRemoved = ::UnhookWindowsHookEx(s_hookThread.hHook);
    return 0;
}

}  // namespace

BOOL InstallMouseHook()
{
    if (g_hMouseHook != nullptr)
        RemoveMouseHook();
    s_hookThread = HookThread{};
    s_hookThread.hInstance = AfxGetApp()->m_hInstance;
    POINT pt = {};
    ::GetPhysicalCursorPos(&pt);
    s_hookThread.lLastEventX = pt.x;
    s_hookThread.lLastEventY = pt.y;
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
    if (g_hMouseHook != nullptr && kHookWatchMs != 0)
        ::CreateTimerQueueTimer(&s_hookThread.hWatch, nullptr, &WatchTheHook, nullptr, kHookWatchMs, kHookWatchMs,
                                WT_EXECUTEDEFAULT);
    return g_hMouseHook != nullptr;
}

BOOL RemoveMouseHook()
{
    if (g_hMouseHook == nullptr)
        return FALSE;
    // The watch first, waiting for a look in progress: none asks for a hook after this.
    if (s_hookThread.hWatch != nullptr)
        ::DeleteTimerQueueTimer(nullptr, s_hookThread.hWatch, INVALID_HANDLE_VALUE);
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
    if (nCode != HC_ACTION)
        return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    const MSLLHOOKSTRUCT* pEvent = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (!IsPassingOn(wParam, *pEvent)) {
        s_hookThread.lLastEventX = pEvent->pt.x;
        s_hookThread.lLastEventY = pEvent->pt.y;
        s_hookThread.lEventsSeen = s_hookThread.lEventsSeen + 1;
        if (wParam == WM_MBUTTONUP)
            HandleMiddleButtonUp(pEvent->pt);
    }
    const PassingOn passingOn = { wParam, *pEvent, s_pPassingOn };
    s_pPassingOn = &passingOn;
    LRESULT lResult = ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    s_pPassingOn = passingOn.pOuter;
    return lResult;
}
