#include "mousehook.h"

#include <atomic>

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

// The hook's thread ends within microseconds of its stop: it waits for
// nothing else, and its callback never waits. One that has not ended by then
// is held inside a call of the system, and the program does not wait for it
// any longer.
const DWORD kHookThreadEndMs = 2000;

struct HookThread {
    COwnedHandle thread;  // held only while the thread runs with its hook
    // Manual-reset: the thread ends once it is set. An event, not a message,
    // so that a full queue cannot lose it. Held from when the thread runs
    // with its hook until it has ended, and handed to it as its parameter.
    COwnedHandle stop;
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
    std::atomic<LONG> lEventsSeen;
    LONG lEventsAtLastLook;  // the watch's own
};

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
    LONG lSeen = s_hookThread.lEventsSeen.load();
    if (lSeen != s_hookThread.lEventsAtLastLook) {
        s_hookThread.lEventsAtLastLook = lSeen;
        return;
    }
    // In physical pixels, as the hook's events are: on a scaled monitor the
    // logical reading would differ from the last event without any move.
    POINT pt;
    POINT ptLast = s_hookThread.lastEvent.Load();
    if (!::GetPhysicalCursorPos(&pt) || s_hookThread.lEventsSeen.load() != lSeen
        || (pt.x == ptLast.x && pt.y == ptLast.y))
        return;
    // Moved with no event seen: the hook is presumed lost. A program that
    // moved the cursor itself, which no hook sees, costs one needless
    // reinstall.
    s_hookThread.lastEvent.Store(pt);
    ::PostThreadMessageW(s_hookThread.dwThreadId, s_hookThread.uHookLost, 0, 0);
}

// The new hook comes first, so that no event goes unseen. Both are on the
// thread only between these two calls, which retrieve no message: no event
// reaches the thread then, and none passes the callback twice.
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

DWORD WINAPI HookThreadProc(LPVOID hStop)
{
    MSG msg;
    // Gives the thread its message queue before the hook can call into it.
    ::PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    s_hookThread.hHook = HookTheMouse();
    ::SetEvent(s_hookThread.hInstalled);
    if (s_hookThread.hHook == nullptr)
        return 0;
    // The hook's calls arrive while the thread waits here for messages, or
    // takes them. The stop is looked at first; a wait that fails ends the
    // thread too, rather than spin.
    while (::MsgWaitForMultipleObjectsEx(1, &hStop, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0 + 1) {
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == s_hookThread.uHookLost && msg.hwnd == nullptr)
                HookTheMouseAgain();
        }
    }
    s_hookThread.bRemoved = ::UnhookWindowsHookEx(s_hookThread.hHook);
    return 0;
}

}  // namespace

BOOL InstallMouseHook(HINSTANCE hInstance, const CJumpOperations& operations)
{
    // A thread that did not end is still the hook's: nothing of it is reused.
    if (g_hMouseHook != nullptr && !RemoveMouseHook() && s_hookThread.thread.Get() != nullptr)
        return FALSE;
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
    hookThread.lEventsSeen.store(0);
    hookThread.lEventsAtLastLook = 0;

    // Without them the thread could not tell when it has tried, nor stop:
    // no thread then.
    COwnedHandle installed(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (installed.Get() == nullptr)
        return FALSE;
    COwnedHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (stop.Get() == nullptr)
        return FALSE;
    hookThread.hInstalled = installed.Get();
    COwnedHandle thread(::CreateThread(nullptr, 0, &HookThreadProc, stop.Get(), 0, &hookThread.dwThreadId));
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
    hookThread.stop.Reset(stop.Release());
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
    ::SetEvent(s_hookThread.stop.Get());
    // Past the bound the thread, its hook and its stop are left as they are,
    // and FALSE says so: the thread ends as soon as the call that holds it
    // returns, and the hook with it, or with the process. The next call
    // waits for it again, and no hook is installed over it.
    if (::WaitForSingleObject(s_hookThread.thread.Get(), kHookThreadEndMs) != WAIT_OBJECT_0)
        return FALSE;
    s_hookThread.thread.Reset();
    s_hookThread.stop.Reset();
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
    s_hookThread.lastEvent.Store(pEvent->pt);
    s_hookThread.lEventsSeen.fetch_add(1);
    if (wParam == WM_MBUTTONUP)
        HandleMiddleButtonUp(pEvent->pt, *g_pJumpOperations);
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}
