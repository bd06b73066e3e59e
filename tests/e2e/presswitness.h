// A low-level mouse hook of the tests' own, on a thread of its own. Installed
// after the program's hook, it is called first, and so sees each press as it
// leaves the program, before the system's way to a window adds its jitter.
#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

namespace e2e {

struct HookEvent {
    UINT message;  // as the hook is given it: the physical button
    LONGLONG atUs;
};

class PressWitness {
public:
    PressWitness();
    ~PressWitness();
    PressWitness(const PressWitness&) = delete;
    PressWitness& operator=(const PressWitness&) = delete;

    // The button events seen so far, in order.
    std::vector<HookEvent> Events() const;
    // The holds of the left button, from each down to the up after it.
    std::vector<LONGLONG> HoldsUs() const;
    // When the last left down and up were seen; 0 before the first.
    LONGLONG DownUs() const { return LastUs(WM_LBUTTONDOWN); }
    LONGLONG UpUs() const { return LastUs(WM_LBUTTONUP); }

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    LONGLONG LastUs(UINT message) const;

    static PressWitness* s_self;
    HANDLE m_hThread = nullptr;
    HANDLE m_hReady = nullptr;
    DWORD m_threadId = 0;
    mutable std::mutex m_mutex;
    std::vector<HookEvent> m_events;
};

}  // namespace e2e
