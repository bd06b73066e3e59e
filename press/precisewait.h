// Waits that end on time whatever the system's timer does. A timed wait of the
// system can wake late: up to a tick (15.625 ms) where the timer is coarse, as
// on Windows 11 for a process whose windows are all covered, and now and then
// a few milliseconds more on a busy machine. The waiter sleeps while the
// deadline is far, learns how late its sleeps wake, and spins the last stretch
// on the clock: as long as the worst lateness of its recent wakes calls for,
// never less than a few milliseconds and never more than the coarsest tick.
// Where its spins lose their processor (under Wine, beside a busy loop on every
// core, whatever the thread's priority) it sleeps once more before it spins,
// to 1.5 ms before the deadline where the timer allows, so that the spin and
// what the thread does at its end fall within the slice its wake gives it.
#pragma once

#include <windows.h>

class CPreciseWaiter {
public:
    struct Operations {
        LONGLONG (*pfnNow)();  // microseconds
        // Sleeps about llUs microseconds; FALSE, at once, when hStop is signalled
        // or the wait fails, which the waiter then ends as a stop would.
        BOOL (*pfnSleep)(LONGLONG llUs, HANDLE hStop);
    };

    explicit CPreciseWaiter(const Operations& operations) : m_operations(operations) {}
    CPreciseWaiter(const CPreciseWaiter&) = delete;
    CPreciseWaiter& operator=(const CPreciseWaiter&) = delete;

    // A few short sleeps, so that the first real waits know the system too.
    void Calibrate(HANDLE hStop);
    // Until the deadline; FALSE when hStop was signalled first. The spin makes
    // no system call, so a signal during it goes unseen (TRUE).
    BOOL WaitUntil(LONGLONG llDeadline, HANDLE hStop);
    // How long before a deadline the spin starts now.
    LONGLONG SpinLeadUs() const;

private:
    BOOL SleepAndLearn(LONGLONG llUs, HANDLE hStop);
    // Whether to sleep once more within the lead rather than spin all of it.
    bool MaySleepCloser() const;

    // Holds the rare late wakes of a busy machine over about the last 128
    // jumps, whose two waits sleep about once each, not only the last few.
    static const int kRememberedWakes = 256;
    Operations m_operations;
    LONGLONG m_llLateUs[kRememberedWakes] = {};
    int m_nNextWake = 0;
    // Whether each of the last spins lost its processor on the way: as many as
    // the wakes, so that a machine found crowded stays so for about as long.
    static const int kRememberedSpins = kRememberedWakes;
    bool m_bSpinPreempted[kRememberedSpins] = {};
    int m_nNextSpin = 0;
};
