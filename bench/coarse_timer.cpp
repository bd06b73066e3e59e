// The system's timed wait as Windows gives it to a process whose timer runs at
// its default resolution: a wait that times out ends on the next tick of the
// 15.625 ms system timer, however short it was asked to be. A signalled event
// still ends it at once.
#include "../press/systemtimer.h"

#include <mmsystem.h>

#include "../press/clock.h"

namespace {
const LONGLONG kTickUs = 15625;
}  // namespace

// Under Wine a 1 ms timer wakes within a tenth of a millisecond, so the wake
// lands on the tick or just after it, without a spin of our own that would
// count as the program's processor time.
SystemTimer OpenSystemTimer(SystemTimer)
{
    ::timeBeginPeriod(1);
    return SystemTimer::WholeMilliseconds;
}

void CloseSystemTimer()
{
    ::timeEndPeriod(1);
}

BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop)
{
    LONGLONG llWake = (QueryMicroseconds() + llUs + kTickUs - 1) / kTickUs * kTickUs;
    BOOL bSlept = TRUE;
    for (LONGLONG llLeftUs; bSlept && (llLeftUs = llWake - QueryMicroseconds()) > 0;)
        bSlept = ::WaitForSingleObject(hStop, static_cast<DWORD>((llLeftUs + 999) / 1000)) != WAIT_OBJECT_0;
    return bSlept;
}
