// The two-point sequence: two middle-button releases make one timed press of
// the primary button, as long as the distance between them times the coefficient.
#pragma once

#include <windows.h>

class CQuorvelDlg;

extern CQuorvelDlg* g_pMainDlg;
extern int g_nStep;  // 1: awaiting the first point, 2: awaiting the second
extern POINT g_ptFirst;
extern POINT g_ptSecond;

// Held while the sequence's state, the dialog reference or the coefficient is
// read or changed: the hook's thread and the dialog's share them.
class CSequenceLock {
public:
    CSequenceLock();
    ~CSequenceLock();
    CSequenceLock(const CSequenceLock&) = delete;
    CSequenceLock& operator=(const CSequenceLock&) = delete;
};

// What the sequence needs from its surroundings: the dialog hands its own to
// the hook as it installs it, so that the press names nothing of the dialog.
struct CJumpOperations {
    // FALSE while there is no dialog to give it, before the dialog has begun
    // or once it has gone: a second release is then let pass.
    BOOL (*pfnGetCoefficient)(double* pdCoefficient);
    void (*pfnStartPress)(int nHoldMs);  // returns at once; the press runs elsewhere
    void (*pfnCancelPresses)();          // drops those queued, ends the one held
    void (*pfnRefreshDisplay)();         // returns at once: the dialog refreshes on its own thread
};

// Milliseconds to hold the primary button for a jump from ptFrom to ptTo, for any
// two points of the 32-bit plane; a hold beyond INT_MAX is cut to INT_MAX.
int ComputeHoldTime(POINT ptFrom, POINT ptTo, double dCoefficient);

// One release, at its place as the system reports it.
void HandleMiddleButtonUp(POINT pt, const CJumpOperations& operations);

// The user's reset: back to awaiting the first point from any step, the points
// left as they are, and the presses asked for and not yet over given up.
void StartSequenceOver(const CJumpOperations& operations);
