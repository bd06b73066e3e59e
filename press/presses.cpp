#include "presses.h"

#include "leftpress.h"
#include "powerthrottling.h"
#include "precisewait.h"
#include "systemtimer.h"

namespace {

LONGLONG ReadCounterFrequency()
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

// Made during the program's static initialisation, before any of its threads.
const LONGLONG s_llCounterFrequency = ReadCounterFrequency();

}  // namespace

LONGLONG QueryMicroseconds()
{
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart / s_llCounterFrequency * 1000000LL
        + counter.QuadPart % s_llCounterFrequency * 1000000LL / s_llCounterFrequency;
}

namespace {

// Used by the press thread alone, which calibrates it before its first press.
CPreciseWaiter s_waiter({ &QueryMicroseconds, &SleepOrStop });

BOOL WaitUntilPrecisely(LONGLONG llDeadline, HANDLE hInterrupt)
{
    return s_waiter.WaitUntil(llDeadline, hInterrupt);
}

void CalibrateTheWaiter(HANDLE hInterrupt)
{
    s_waiter.Calibrate(hInterrupt);
}

void LeftButtonDown()
{
    ::mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
}

void LeftButtonUp()
{
    ::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

CLeftButtonPresser s_presser({ &LeftButtonDown, &LeftButtonUp, &QueryMicroseconds, &WaitUntilPrecisely,
                               &CalibrateTheWaiter });

}  // namespace

void StartLeftPresses()
{
    OptOutOfPowerThrottling();
    OpenSystemTimer();
    s_presser.Start();
}

void QueueLeftPress(int nHoldMs)
{
    s_presser.Queue(nHoldMs);
}

void CancelLeftPresses()
{
    s_presser.Cancel();
}

void StopLeftPresses()
{
    s_presser.Stop();
    CloseSystemTimer();
}
