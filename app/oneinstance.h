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

// TRUE when a copy runs already and has been asked to the front. Waits up to
// kStartWaitMs for a copy that is still opening its dialog, and never on
// anything of a running copy.
bool HandOverToRunningCopy();
const DWORD kStartWaitMs = 2000;
