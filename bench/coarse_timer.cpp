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

// Where the benchmark gives the ticks, sleeps to a millisecond or two before
// the tick that ends the wait and waits there for that tick alone: a thread
// that Windows' timer wakes at its tick is woken by no tick before it. Where it
// does not, or a tick does not come, a millisecond's timeout past the tick
// ends it, up to a millisecond late, without a spin of its own that would
// count as the program's processor time.
BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop)
{
    LONGLONG llWake = (QueryMicroseconds() + llUs + kCoarseTickUs - 1) / kCoarseTickUs * kCoarseTickUs;
    const HANDLE handles[] = { hStop, s_hTick };
    for (LONGLONG llLeftUs; (llLeftUs = llWake - QueryMicroseconds()) > 0;) {
        // A whole-millisecond wait under Wine wakes a tenth of a millisecond
        // or so after its time.
        bool bAtTheTick = s_hTick != nullptr && llLeftUs <= 2000;
        DWORD dwMs = static_cast<DWORD>(s_hTick == nullptr ? (llLeftUs + 999) / 1000
                                        : bAtTheTick       ? (llLeftUs + 999) / 1000 + 1
                                                           : llLeftUs / 1000 - 1);
        DWORD dwWait = ::WaitForMultipleObjects(bAtTheTick ? 2 : 1, handles, FALSE, dwMs);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_FAILED)
            return FALSE;
    }
    return TRUE;
}
