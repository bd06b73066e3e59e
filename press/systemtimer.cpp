#include "systemtimer.h"

#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Windows 10 1803 and later: a timer that wakes on time whatever the system
// timer's resolution. Elsewhere creating one fails.
HANDLE CreateHighResolutionTimer()
{
    return ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
}

}  // namespace

BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop)
{
    static const HANDLE s_hTimer = CreateHighResolutionTimer();
    LARGE_INTEGER due;
    due.QuadPart = -llUs * 10;  // relative, in units of 100 ns
    if (s_hTimer != nullptr && ::SetWaitableTimer(s_hTimer, &due, 0, nullptr, nullptr, FALSE)) {
        const HANDLE handles[] = { hStop, s_hTimer };
        return ::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0;
    }
    // Whole milliseconds, rounded up: the waiter learns the rest as lateness.
    ::timeBeginPeriod(1);
    BOOL bSlept = ::WaitForSingleObject(hStop, static_cast<DWORD>((llUs + 999) / 1000)) != WAIT_OBJECT_0;
    ::timeEndPeriod(1);
    return bSlept;
}
