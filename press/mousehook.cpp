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
    // The stop is sent to a window of the hook's thread rather than posted to
    // the thread: a sent message waits for no room in a full queue. Any
    // program can send the window the same, or post the thread a quit: the
    // thread ends only once the program has set the flag.
    HWND hStopWindow;
    std::atomic<bool> bStopping;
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

const wchar_t kStopWindowClass[] = L"Quorvel: the mouse hook's stop";
const UINT kStopMessage = WM_USER;

LRESULT CALLBACK StopWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // PostQuitMessage sets a flag of the queue's, which no full queue loses.
    if (uMsg == kStopMessage)
        ::PostQuitMessage(0);
    // Any program can send the window a close, which would destroy it and
    // leave the thread nothing to stop by.
    if (uMsg == WM_CLOSE)
        return 0;
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

class CStopWindow {
public:
    CStopWindow(HINSTANCE hInstance)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &StopWindowProc;
        wc.hInstance = hInstance;
        wc.lpszClassName = kStopWindowClass;
        // Registered by the first of the program's hooks; the class stays.
        if (::RegisterClassW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
            m_hWnd = ::CreateWindowExW(0, kStopWindowClass, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, hInstance,
                                       nullptr);
    }
    ~CStopWindow()
    {
        if (m_hWnd != nullptr)
            ::DestroyWindow(m_hWnd);
    }
    CStopWindow(const CStopWindow&) = delete;
    CStopWindow& operator=(const CStopWindow&) = delete;
    HWND Get() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
};

DWORD WINAPI HookThreadProc(LPVOID)
{
    // Gives the thread its message queue before the hook can call into it.
    CStopWindow stopWindow(s_hookThread.hInstance);
    s_hookThread.hStopWindow = stopWindow.Get();
    // A thread that could not be stopped gets no hook.
    s_hookThread.hHook = stopWindow.Get() != nullptr ? HookTheMouse() : nullptr;
    ::SetEvent(s_hookThread.hInstalled);
    if (s_hookThread.hHook == nullptr)
        return 0;
    // The hook's calls, and the stop, arrive inside GetMessage: a message
    // retrieved costs nothing more per mouse event. A GetMessage that fails
    // ends the thread too, rather than spin.
    MSG msg;
    for (BOOL bGot; (bGot = ::GetMessageW(&msg, nullptr, 0, 0)) != -1;) {
        if (bGot == 0) {
            if (s_hookThread.bStopping.load())
                break;
        } else if (msg.message == s_hookThread.uHookLost && msg.hwnd == nullptr) {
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
    hookThread.hStopWindow = nullptr;
    hookThread.bStopping.store(false);
    POINT pt = {};
    ::GetPhysicalCursorPos(&pt);
    hookThread.lastEvent.Store(pt);
    hookThread.lEventsSeen.store(0);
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
    s_hookThread.bStopping.store(true);
    // Once the thread has ended, its window is gone, and the handle may be
    // another's.
    if (::WaitForSingleObject(s_hookThread.thread.Get(), 0) == WAIT_TIMEOUT)
        ::SendNotifyMessageW(s_hookThread.hStopWindow, kStopMessage, 0, 0);
    // Past the bound the thread and its hook are left as they are,
    // and FALSE says so: the thread ends as soon as the call that holds it
    // returns, and the hook with it, or with the process. The next call
    // waits for it again, and no hook is installed over it.
    if (::WaitForSingleObject(s_hookThread.thread.Get(), kHookThreadEndMs) != WAIT_OBJECT_0)
        return FALSE;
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
    s_hookThread.lastEvent.Store(pEvent->pt);
    s_hookThread.lEventsSeen.fetch_add(1);
    if (wParam == WM_MBUTTONUP)
        HandleMiddleButtonUp(pEvent->pt, *g_pJumpOperations);
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}
