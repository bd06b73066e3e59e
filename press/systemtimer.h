// The system's own timed wait, which the press's precise waits build on.
#pragma once

#include <windows.h>

// Before the press thread starts, and after it has ended: the timer it waits on.
void OpenSystemTimer();
void CloseSystemTimer();
// Sleeps about llUs microseconds, or less when hStop is signalled: FALSE then.
// Used by the press thread alone.
BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop);
