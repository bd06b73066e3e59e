// The program's one presser: presses of the primary mouse button, on the
// system's mouse, clock and timer.
#pragma once

#include <windows.h>

// Before the first press is queued, and once no more will be. FALSE where the
// presses cannot run. While they can, a crash of the program that the process
// still sees (its unhandled-exception filter runs) lets go of a button that a
// press holds down, which would otherwise stay down for the whole desktop.
BOOL StartPrimaryPresses();
void StopPrimaryPresses();
void QueuePrimaryPress(int nHoldMs);
void CancelPrimaryPresses();
