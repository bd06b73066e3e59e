#include "precisewait.h"

#include <algorithm>

namespace {

// A wake later than the system's coarsest tick is the thread waiting for a
// processor, not the timer: no spin ahead of time makes up for it, and
// learning it would spin every later wait that long.
const LONGLONG kCoarsestTickUs = 16000;
// Covers the late wakes not yet seen; what it costs is a few milliseconds of
// one thread per wait, against a landing missed. It is also as long as a spin
// keeps its processor beside a busy loop on every core under Linux, whose
// scheduler gives a thread of any Windows priority a slice of about 3 ms
// there: 5 ms spins ended 3 to 8 ms late in more than half the waits, 3 ms
// spins in 1 to 4 of 150.
const LONGLONG kLeastLeadUs = 3000;
// Where spins have lost their processor, the last sleep ends this far before
// the deadline. A wake there gives the thread a slice of its own, about 3 ms
// beside a busy loop on every core under Linux, and the spin and the button
// event sent at its end fall well within it. Spinning out the least lead
// used up that slice as the event went out, and the event then waited for a
// busy loop's turn on its way: button-ups of waits that had ended on time
// reached the first hook up to 7 ms late.
const LONGLONG kCrowdedLeadUs = 1500;
// Two looks at the clock this far apart in a spin: the thread lost its
// processor in between.
const LONGLONG kPreemptionUs = 1000;
// The worst lateness remembered is a sample: the next wake can be later still,
// by up to a quarter of it, plus the time a wake takes to be seen.
const LONGLONG kMarginUs = 250;
// Shorter sleeps are not worth the system call.
const LONGLONG kShortestSleepUs = 100;
const int kCalibrationSleeps = 16;
const LONGLONG kCalibrationSleepUs = 1000;

}  // namespace

void CPreciseWaiter::Calibrate(HANDLE hStop)
{
    for (int i = 0; i < kCalibrationSleeps; ++i)
        if (!SleepAndLearn(kCalibrationSleepUs, hStop))
            return;
}

LONGLONG CPreciseWaiter::SpinLeadUs() const
{
    LONGLONG llWorst = *std::max_element(m_llLateUs, m_llLateUs + kRememberedWakes);
    // No spin longer than the coarsest tick, which is as late as the timer wakes.
    return std::min(kCoarsestTickUs, std::max(kLeastLeadUs, llWorst + llWorst / 4 + kMarginUs));
}

bool CPreciseWaiter::MaySleepCloser() const
{
    if (std::find(m_bSpinPreempted, m_bSpinPreempted + kRememberedSpins, true) == m_bSpinPreempted + kRememberedSpins)
        return false;
    // The usual wake, as the lead reckons the worst one, must leave the
    // crowded lead to spin: not so on a coarse timer, whose every wake is late.
    LONGLONG llLateUs[kRememberedWakes];
    std::copy(m_llLateUs, m_llLateUs + kRememberedWakes, llLateUs);
    std::nth_element(llLateUs, llLateUs + kRememberedWakes / 2, llLateUs + kRememberedWakes);
    LONGLONG llUsual = llLateUs[kRememberedWakes / 2];
    return llUsual + llUsual / 4 + kMarginUs < kCrowdedLeadUs;
}

BOOL CPreciseWaiter::SleepAndLearn(LONGLONG llUs, HANDLE hStop)
{
    LONGLONG llStart = m_operations.pfnNow();
    if (!m_operations.pfnSleep(llUs, hStop))
        return FALSE;
    LONGLONG llLateUs = m_operations.pfnNow() - llStart - llUs;
    if (llLateUs > kCoarsestTickUs)
        return TRUE;
    m_llLateUs[m_nNextWake] = llLateUs > 0 ? llLateUs : 0;
    m_nNextWake = (m_nNextWake + 1) % kRememberedWakes;
    return TRUE;
}

BOOL CPreciseWaiter::WaitUntil(LONGLONG llDeadline, HANDLE hStop)
{
    for (;;) {
        LONGLONG llLeftUs = llDeadline - m_operations.pfnNow();
        LONGLONG llSleepUs = llLeftUs - SpinLeadUs();
        if (llSleepUs < kShortestSleepUs) {
            // Where spins have lost their processor, a long one would lose it
            // again: the rest is slept down to the crowded lead, where the
            // timer usually wakes well within it. On Windows a time-critical
            // thread keeps its processor beside a game's threads, its spins
            // are not cut, and it spins the whole lead, which covers the rare
            // late wake.
            llSleepUs = llLeftUs - kCrowdedLeadUs;
            if (llSleepUs < kShortestSleepUs || !MaySleepCloser())
                break;
        }
        if (!SleepAndLearn(llSleepUs, hStop))
            return FALSE;
    }
    // A spin cut by the scheduler resumes, as a rule, after its deadline: the
    // look that ends it counts too.
    bool bPreempted = false;
    for (LONGLONG llLast = m_operations.pfnNow(), llNow;; llLast = llNow) {
        llNow = m_operations.pfnNow();
        if (llNow - llLast > kPreemptionUs)
            bPreempted = true;
        if (llNow >= llDeadline)
            break;
        YieldProcessor();
    }
    m_bSpinPreempted[m_nNextSpin] = bPreempted;
    m_nNextSpin = (m_nNextSpin + 1) % kRememberedSpins;
    return TRUE;
}
