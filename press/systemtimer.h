// The system's own timed wait, which the press's precise waits build on.
#pragma once

#include <windows.h>

enum class SystemTimer {
    HighResolution,     // Windows 10 1803 and later
    WholeMilliseconds,  // at a resolution of 1 ms, asked for while the timer is open
};

// Before the press thread starts, and after it has ended: the timer it waits
// on, the high-resolution one where the system has it, unless asked for the other.
SystemTimer OpenSystemTimer(SystemTimer preferred = SystemTimer::HighResolution);
void CloseSystemTimer();
// Sleeps about llUs microseconds, or less when hStop is signalled: FALSE then,
// and FALSE at once, without a sleep, where the wait fails (hStop no event).
// Used by the press thread alone.
BOOL SleepOrStop(LONGLONG llUs, HANDLE hStop);
