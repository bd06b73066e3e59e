#include "mousehook.h"

#include "../base/ownedhandle.h"
#include "sequence.h"

HHOOK g_hMouseHook = nullptr;
const CJumpOperations* g_pJumpOperations = nullptr;

namespace {

// A hook can stop being called without a word: Windows removes one that has
// overrun its time-out too often, and Wine forgets the others when a program
// with a hook of its own is killed. Once a second, while nothing has passed
// the hook, a watch looks whether the cursor has moved all the same.
#ifndef QUORVEL_HOOK_WATCH_MS
#define QUORVEL_HOOK_WATCH_MS 1000
#endif
const UINT kHookWatchMs = QUORVEL_HOOK_WATCH_MS;

struct HookThread {
    COwnedHandle thread;  // held only while the thread runs with its hook
    DWORD dwThreadId;
    HINSTANCE hInstance;
    // Posted by the watch to the hook's thread, which alone can install its
    // hook. Registered, so that no message of the program's windows, nor one
    // posted to no window from the hook's thread, is ever taken for it.
    UINT uHookLost;
    HANDLE hInstalled;  // set once the thread has tried to install the hook
    HHOOK hHook;
    BOOL bRemoved;
    HANDLE hWatch;  // the watch's timer, on a thread of the system's pool
    // Written by the callback, and by the watch when it finds the hook lost;
    // the place before the count.
    CSharedPoint lastEvent;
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
    POINT ptLast = s_hookThread.lastEvent.Load();
    if (!::GetPhysicalCursorPos(&pt) || s_hookThread.lEventsSeen != lSeen || (pt.x == ptLast.x && pt.y == ptLast.y))
        return;
    // Moved with no event seen: the hook is presumed lost. A program that
    // moved the cursor itself, which no hook sees, costs one needless
    // reinstall.
    s_hookThread.lastEvent.Store(pt);
    ::PostThreadMessageW(s_hookThread.dwThreadId, s_hookThread.uHookLost, 0, 0);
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
        if (msg.message == s_hookThread.uHookLost && msg.hwnd == nullptr)
            HookTheMouseAgain();
    }
    s_hookThread.bRemoved = ::UnhookWindowsHookEx(s_hookThread.hHook);
    return 0;
}

}  // namespace

BOOL InstallMouseHook(HINSTANCE hInstance, const CJumpOperations& operations)
{
    if (g_hMouseHook != nullptr)
        RemoveMouseHook();
    // Before the thread that reads them begins.
    g_pJumpOperations = &operations;
    HookThread& hookThread = s_hookThread;
    hookThread.thread.Reset();
    hookThread.dwThreadId = 0;
    hookThread.hInstance = hInstance;
    hookThread.uHookLost = ::RegisterWindowMessageW(L"Quorvel: the mouse hook is lost");
    hookThread.hInstalled = nullptr;
    hookThread.hHook = nullptr;
    hookThread.bRemoved = FALSE;
    hookThread.hWatch = nullptr;
    POINT pt = {};
    ::GetPhysicalCursorPos(&pt);
    hookThread.lastEvent.Store(pt);
    hookThread.lEventsSeen = 0;
    hookThread.lEventsAtLastLook = 0;

    // Without it the thread could not tell when it has tried: no thread then.
    COwnedHandle installed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (installed.Get() == nullptr)
        return FALSE;
    hookThread.hInstalled = installed.Get();
    COwnedHandle thread(::CreateThread(nullptr, 0, &HookThreadProc, nullptr, 0, &hookThread.dwThreadId));
    if (thread.Get() == nullptr)
        return FALSE;
    // The hook is worth its place only if it never keeps an event waiting.
    ::SetThreadPriority(thread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
    ::WaitForSingleObject(installed.Get(), INFINITE);
    hookThread.hInstalled = nullptr;
    if (hookThread.hHook == nullptr) {
        // Without a hook the thread ends at once.
        ::WaitForSingleObject(thread.Get(), INFINITE);
        return FALSE;
    }
    hookThread.thread.Reset(thread.Release());
    g_hMouseHook = hookThread.hHook;
    if (kHookWatchMs != 0 && hookThread.uHookLost != 0)
        ::CreateTimerQueueTimer(&hookThread.hWatch, nullptr, &WatchTheHook, nullptr, kHookWatchMs, kHookWatchMs,
                                WT_EXECUTEDEFAULT);
    return TRUE;
}

BOOL RemoveMouseHook()
{
    if (g_hMouseHook == nullptr)
        return FALSE;
    // The watch first, waiting for a look in progress: none asks for a hook after this.
    if (s_hookThread.hWatch != nullptr)
        ::DeleteTimerQueueTimer(nullptr, s_hookThread.hWatch, INVALID_HANDLE_VALUE);
    s_hookThread.hWatch = nullptr;
    ::PostThreadMessageW(s_hookThread.dwThreadId, WM_QUIT, 0, 0);
    ::WaitForSingleObject(s_hookThread.thread.Get(), INFINITE);
    s_hookThread.thread.Reset();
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
        s_hookThread.lastEvent.Store(pEvent->pt);
        s_hookThread.lEventsSeen = s_hookThread.lEventsSeen + 1;
        if (wParam == WM_MBUTTONUP)
            HandleMiddleButtonUp(pEvent->pt, *g_pJumpOperations);
    }
    const PassingOn passingOn = { wParam, *pEvent, s_pPassingOn };
    s_pPassingOn = &passingOn;
    LRESULT lResult = ::CallNextHookEx(nullptr, nCode, wParam, lParam);
    s_pPassingOn = passingOn.pOuter;
    return lResult;
}
