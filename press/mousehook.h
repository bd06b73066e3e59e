// The system-wide mouse hook and the two-point sequence that turns two
// middle-button releases into one timed press of the left button.
#pragma once

#include <windows.h>

class CQuorvelDlg;

extern HHOOK g_hMouseHook;
extern CQuorvelDlg* g_pMainDlg;
extern int g_nStep;  // 1: awaiting the first point, 2: awaiting the second
extern POINT g_ptFirst;
extern POINT g_ptSecond;

// The hook runs on a thread of its own that does nothing else, so that every
// mouse event of the desktop, the program's own presses among them, passes it
// at once, however busy the dialog is.
BOOL InstallMouseHook();
BOOL RemoveMouseHook();
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam);

// Held while the sequence's state, the dialog reference or the coefficient is
// read or changed: the hook's thread and the dialog's share them.
class CSequenceLock {
public:
    CSequenceLock();
    ~CSequenceLock();
    CSequenceLock(const CSequenceLock&) = delete;
    CSequenceLock& operator=(const CSequenceLock&) = delete;
};

// What one step of the sequence needs from its surroundings.
struct CJumpOperations {
    BOOL (WINAPI* pfnGetCursorPos)(LPPOINT lpPoint);
    double (*pfnGetCoefficient)();
    void (*pfnStartPress)(int nHoldMs);  // returns at once; the press runs elsewhere
    void (*pfnRefreshDisplay)();         // likewise: the dialog refreshes on its own thread
};

// Milliseconds to hold the left button for a jump from ptFrom to ptTo.
int ComputeHoldTime(POINT ptFrom, POINT ptTo, double dCoefficient);

void HandleMiddleButtonUp(const CJumpOperations& operations);
void HandleMiddleButtonUp();
