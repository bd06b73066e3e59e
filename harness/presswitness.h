// A low-level mouse hook of the tests' own, on a thread of its own. Installed
// after the program's hook, it is called first, and so sees each press as it
// leaves the program, before the system's way to a window adds its jitter.
#pragma once

#include <windows.h>

#include <vector>

#include "lock.h"

namespace harness {

struct HookEvent {
    UINT message;  // as the hook is given it: the physical button
    LONGLONG atUs;
};

struct Hold {
    LONGLONG downUs, upUs;
    double LastedMs() const { return (upUs - downUs) / 1000.0; }
};

// Each down paired with the up after it, from events in the order seen (a
// hook's or a window's, which have their message and time).
template <typename Event>
std::vector<Hold> HoldsOf(const std::vector<Event>& events, UINT down, UINT up)
{
    std::vector<Hold> holds;
    LONGLONG downUs = -1;
    for (const Event& e : events) {
        if (e.message == down) {
            downUs = e.atUs;
        } else if (e.message == up && downUs >= 0) {
            holds.push_back({ downUs, e.atUs });
            downUs = -1;
        }
    }
    return holds;
}

class PressWitness {
public:
    PressWitness();
    ~PressWitness();
    PressWitness(const PressWitness&) = delete;
    PressWitness& operator=(const PressWitness&) = delete;

    // The button events seen so far, in order.
    std::vector<HookEvent> Events() const;
    // The holds of the primary button, from each down to the up after it.
    std::vector<Hold> Holds() const;
    // When the last down and up of the primary button were seen; 0 before the first.
    LONGLONG DownUs() const { return LastUs(m_primaryDown); }
    LONGLONG UpUs() const { return LastUs(m_primaryUp); }

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    LONGLONG LastUs(UINT message) const;

    // The physical button that the program presses for the primary one: the
    // right one while the user has swapped them, as a hook is given it on
    // Windows and under Wine alike.
    const bool m_swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const UINT m_primaryDown = m_swapped ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    const UINT m_primaryUp = m_swapped ? WM_RBUTTONUP : WM_LBUTTONUP;

    static PressWitness* s_self;
    HANDLE m_hThread = nullptr;
    HANDLE m_hReady = nullptr;
    DWORD m_threadId = 0;
    mutable Lock m_lock;
    std::vector<HookEvent> m_events;
};

}  // namespace harness
