#include "precisewait.h"

namespace {

// A wake later than the system's coarsest tick is the thread waiting for a
// processor, not the timer: no spin ahead of time makes up for it, and
// learning it would spin every later wait that long.
const LONGLONG kCoarsestTickUs = 16000;
// Covers the late wakes not yet seen; what it costs is a few milliseconds of
// one thread per wait, against a landing missed.
const LONGLONG kLeastLeadUs = 3000;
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
    LONGLONG llWorst = 0;
    for (LONGLONG llLateUs : m_llLateUs)
        if (llLateUs > llWorst)
            llWorst = llLateUs;
    LONGLONG llLeadUs = llWorst + llWorst / 4 + kMarginUs;
    return llLeadUs > kLeastLeadUs ? llLeadUs : kLeastLeadUs;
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
        LONGLONG llSleepUs = llDeadline - m_operations.pfnNow() - SpinLeadUs();
        if (llSleepUs < kShortestSleepUs)
            break;
        if (!SleepAndLearn(llSleepUs, hStop))
            return FALSE;
    }
    while (m_operations.pfnNow() < llDeadline)
        YieldProcessor();
    return TRUE;
}
