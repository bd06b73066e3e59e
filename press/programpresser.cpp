#include "programpresser.h"

#include "clock.h"
#include "powerthrottling.h"
#include "precisewait.h"
#include "presser.h"
#include "systemtimer.h"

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

void SendMouseButton(DWORD dwFlags)
{
    ::mouse_event(dwFlags, 0, 0, 0, 0);
}

BOOL AreMouseButtonsSwapped()
{
    return ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
}

// Made during the program's static initialisation, before any of its threads.
CButtonPresser s_presser({ &SendMouseButton, &AreMouseButtonsSwapped, &QueryMicroseconds, &WaitUntilPrecisely,
                           &CalibrateTheWaiter });

}  // namespace

void StartPrimaryPresses()
{
    OptOutOfPowerThrottling();
    OpenSystemTimer();
    s_presser.Start();
}

void StopPrimaryPresses()
{
    s_presser.Stop();
    CloseSystemTimer();
}

void QueuePrimaryPress(int nHoldMs)
{
    s_presser.Queue(nHoldMs);
}

void CancelPrimaryPresses()
{
    s_presser.Cancel();
}
