// The system's own timed wait, which the press's precise waits build on.
#pragma once

#include <windows.h>

// Sleeps about llUs microseconds, or less when hStop is signalled: FALSE then.
// Used by the press thread alone.
BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop);
