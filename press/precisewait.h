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
//
// Where the timer is coarse, its wakes fall on ticks, and the waiter learns
// them: their length from wakes in a row, their phase from where its wakes
// fall, and how late a wake comes after its tick. It then asks for a sleep that
// the timer ends on the last tick that leaves that lateness before the
// deadline, and spins from there: on time, and no longer than the tick calls
// for. It notices when the ticks change (a finer timer wakes before the tick it
// expects, another phase or length away from it) and learns them again.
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
    // How long before a deadline the spin starts now where no tick is known.
    LONGLONG SpinLeadUs() const;

private:
    BOOL SleepAndLearn(LONGLONG llUs, HANDLE hStop);
    // Whether to sleep once more within the lead rather than spin all of it.
    bool MaySleepCloser() const;
    // Short sleeps in a row, whose wakes show a tick if there is one; as
    // soon as two show a fine timer, where asked.
    BOOL LookForTick(int nSleeps, bool bUntilFine, HANDLE hStop);
    // From the wakes of short sleeps in a row: whether they fell on ticks.
    bool LearnTick(const LONGLONG* pllWakes, int nWakes);
    // Judges a wake by the known tick, and follows the tick with it.
    void FollowTick(LONGLONG llDue, LONGLONG llWake);
    void ForgetTick();
    // How late after its tick the next wake may come.
    LONGLONG TickLateUs() const;
    void NoteTickLate(LONGLONG llLateUs);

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
    LONGLONG m_llLastWakeUs = 0;

    // Short sleeps in a row are to tell whether the timer ticks, and which
    // tick: a wake later than the lead was ready for, or the tick not what
    // the wakes show.
    bool m_bTickSuspected = false;
    // The tick, in nanoseconds (0: none known), and how far its length may be
    // off, per tick.
    LONGLONG m_llTickNs = 0;
    LONGLONG m_llTickSlackNs = 0;
    // A tick's time as its wakes place it: of the tick nearest the last wake.
    LONGLONG m_llTickAtUs = 0;
    // The wake from which the ticks are counted, and how many since, for the
    // tick's length.
    LONGLONG m_llCountedFromUs = 0;
    LONGLONG m_llTicksCounted = 0;
    LONGLONG m_llTicksMeasured = 0;
    // Wakes in a row off the known tick, and as soon after their sleep's end
    // as a wake after its tick.
    int m_nOffTickWakes = 0;
    int m_nPromptWakes = 0;
    // How late after its tick each of the last wakes came.
    LONGLONG m_llTickLateUs[kRememberedWakes] = {};
    int m_nNextTickWake = 0;
};
