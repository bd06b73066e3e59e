// The system's timed wait as Windows gives it to a process whose timer runs at
// its default resolution: a wait that times out ends on the next tick of the
// 15.625 ms system timer, however short it was asked to be. A signalled event
// still ends it at once.
#include "../press/systemtimer.h"

#include <mmsystem.h>

#include "../press/clock.h"
#include "coarseticks.h"

namespace {
// The benchmark's ticks, where it runs: none where the program runs alone.
HANDLE s_hTick = nullptr;
}  // namespace

SystemTimer OpenSystemTimer(SystemTimer)
{
    ::timeBeginPeriod(1);
    s_hTick = ::OpenEventW(SYNCHRONIZE, FALSE, kCoarseTickEventName);
    return SystemTimer::WholeMilliseconds;
}

void CloseSystemTimer()
{
    if (s_hTick != nullptr)
        ::CloseHandle(s_hTick);
    s_hTick = nullptr;
    ::timeEndPeriod(1);
}

// Ends at the benchmark's tick where it gives them; where it does not, or a
// tick does not come, a millisecond's timeout past the tick ends it, up to a
// millisecond late, without a spin of its own that would count as the
// program's processor time.
BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop)
{
    LONGLONG llWake = (QueryMicroseconds() + llUs + kCoarseTickUs - 1) / kCoarseTickUs * kCoarseTickUs;
    const HANDLE handles[] = { hStop, s_hTick };
    const DWORD dwHandles = s_hTick != nullptr ? 2 : 1;
    for (LONGLONG llLeftUs; (llLeftUs = llWake - QueryMicroseconds()) > 0;) {
        DWORD dwMs = static_cast<DWORD>((llLeftUs + 999) / 1000) + (dwHandles - 1);
        DWORD dwWait = ::WaitForMultipleObjects(dwHandles, handles, FALSE, dwMs);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_FAILED)
            return FALSE;
    }
    return TRUE;
}
