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

LPTOP_LEVEL_EXCEPTION_FILTER s_pfnFilterBefore = nullptr;
bool s_bFiltering = false;

// Runs on the thread that crashed, with the process about to end; what
// followed it before runs after, as it would have.
LONG WINAPI LetGoAtACrash(EXCEPTION_POINTERS* pException)
{
    s_presser.LetGoOfTheHeldButton();
    return s_pfnFilterBefore != nullptr ? s_pfnFilterBefore(pException) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

BOOL StartPrimaryPresses()
{
    OptOutOfPowerThrottling();
    OpenSystemTimer();
    if (!s_presser.Start())
        return FALSE;
    if (!s_bFiltering) {
        s_pfnFilterBefore = ::SetUnhandledExceptionFilter(&LetGoAtACrash);
        s_bFiltering = true;
    }
    return TRUE;
}

void StopPrimaryPresses()
{
    s_presser.Stop();
    CloseSystemTimer();
    if (s_bFiltering) {
        ::SetUnhandledExceptionFilter(s_pfnFilterBefore);
        s_bFiltering = false;
    }
}

void QueuePrimaryPress(int nHoldMs)
{
    s_presser.Queue(nHoldMs);
}

void CancelPrimaryPresses()
{
    s_presser.Cancel();
}
