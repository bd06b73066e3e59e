// The program's one presser: presses of the primary mouse button, on the
// system's mouse, clock and timer.
#pragma once

// Before the first press is queued, and once no more will be.
void StartPrimaryPresses();
void StopPrimaryPresses();
void QueuePrimaryPress(int nHoldMs);
void CancelPrimaryPresses();
