#include "systemtimer.h"

#include <mmsystem.h>

#include "../base/ownedhandle.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Windows 10 1803 and later: a timer that wakes on time whatever the system
// timer's resolution, and asks for none. Elsewhere creating one fails, and
// the waits fall back on whole milliseconds at a resolution of 1 ms, asked
// for once, for the program's whole run. On the systems that take that path
// the request sets the clock rate of the whole system: the whole machine runs
// a 1 ms tick while the program is open.
COwnedHandle s_timer;
bool s_bFinerResolution = false;

}  // namespace

SystemTimer OpenSystemTimer(SystemTimer preferred)
{
    if (preferred == SystemTimer::HighResolution)
        s_timer.Reset(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
    if (s_timer.Get() != nullptr)
        return SystemTimer::HighResolution;
    s_bFinerResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    return SystemTimer::WholeMilliseconds;
}

void CloseSystemTimer()
{
    s_timer.Reset();
    if (s_bFinerResolution)
        ::timeEndPeriod(1);
    s_bFinerResolution = false;
}

BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop)
{
    LARGE_INTEGER due;
    due.QuadPart = -llUs * 10;  // relative, in units of 100 ns
    // Only the timer's wake is a sleep: a wait that failed returned at once,
    // and a waiter that took it for one would call again, and spin.
    if (s_timer.Get() != nullptr && ::SetWaitableTimer(s_timer.Get(), &due, 0, nullptr, nullptr, FALSE)) {
        const HANDLE handles[] = { hStop, s_timer.Get() };
        return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }
    // Whole milliseconds, rounded up: the waiter learns the rest as lateness.
    return ::WaitForSingleObject(hStop, static_cast<DWORD>((llUs + 999) / 1000)) == WAIT_TIMEOUT;
}
