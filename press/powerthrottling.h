// Windows 11 lets the timer of a process whose windows are all covered run
// coarse, and runs a background process at a low quality of service; the
// program's window is normally behind the game's.
#pragma once

#include <windows.h>

typedef BOOL(WINAPI* SetProcessInformationFn)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

// Opts the process out of both, one at a time: a system that does not know
// one of them rejects a call that names it, and the other still counts.
// Failures change nothing: the waits are exact either way, only dearer.
void OptOutOfPowerThrottling(SetProcessInformationFn pfnSetProcessInformation);
// Through the system's own call, where it has one (Windows 8 and later).
void OptOutOfPowerThrottling();
