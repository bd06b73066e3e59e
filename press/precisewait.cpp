#include "precisewait.h"

namespace {

// A lateness beyond the system's coarsest tick is the thread waiting for a
// processor, which no spin ahead of time makes up for.
const LONGLONG kLongestLatenessUs = 16000;
// The recent lateness is a sample: the next wake can be later still, by up to
// a quarter of it, plus the time a wake takes to be seen.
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
    LONGLONG llLatest = 0;
    for (LONGLONG llLateUs : m_llLateUs)
        if (llLateUs > llLatest)
            llLatest = llLateUs;
    return llLatest + llLatest / 4 + kMarginUs;
}

BOOL CPreciseWaiter::SleepAndLearn(LONGLONG llUs, HANDLE hStop)
{
    LONGLONG llStart = m_operations.pfnNow();
    if (!m_operations.pfnSleep(llUs, hStop))
        return FALSE;
    LONGLONG llLateUs = m_operations.pfnNow() - llStart - llUs;
    if (llLateUs < 0)
        llLateUs = 0;
    if (llLateUs > kLongestLatenessUs)
        llLateUs = kLongestLatenessUs;
    m_llLateUs[m_nNextWake] = llLateUs;
    m_nNextWake = (m_nNextWake + 1) % kRecentWakes;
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
