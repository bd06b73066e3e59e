// One running copy on the desktop: two would press twice for every jump, each
// for its own time. A start that finds a copy running asks it to the front
// and ends.
#pragma once

#include <windows.h>

// What looking for the running copy's dialog needs of the system.
struct CWindowQuery {
    BOOL(WINAPI* pfnEnumWindows)(WNDENUMPROC lpEnumFunc, LPARAM lParam);
    DWORD(WINAPI* pfnGetWindowThreadProcessId)(HWND hWnd, LPDWORD lpdwProcessId);
    HANDLE(WINAPI* pfnGetProp)(HWND hWnd, LPCWSTR lpString);
};

// The main dialog of a running copy: a top-level window that its own process
// has marked as one. Null when there is none.
HWND FindRunningDialog(const CWindowQuery& query);

// What telling a copy run as administrator from one that is not needs of the
// system: FALSE when the process's rights cannot be read.
struct CElevationQuery {
    BOOL (*pfnIsElevated)(DWORD dwProcessId, BOOL* pbElevated);
};

// TRUE when this start, run as administrator, is to take the place of the
// running copy in that process, which runs without: that copy's presses and
// hook cannot reach a game run as administrator. Where either's rights are
// unknown, the start hands over.
bool TakesThePlaceOf(DWORD dwRunningProcessId, const CElevationQuery& query);

// TRUE when a copy runs already and has been asked to the front. Waits up to
// kStartWaitMs for a copy that is still opening its dialog, and never on
// anything of a running copy but, where this start takes its place, its end.
bool HandOverToRunningCopy();
const DWORD kStartWaitMs = 2000;
