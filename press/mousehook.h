// The system-wide low-level mouse hook, on a thread of its own that does
// nothing else, so that every mouse event of the desktop, the program's own
// presses among them, passes it at once, however busy the dialog is.
#pragma once

#include <windows.h>

extern HHOOK g_hMouseHook;

BOOL InstallMouseHook();
BOOL RemoveMouseHook();
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);
