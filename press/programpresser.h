// The program's one presser: presses of the left button, the primary one,
// on the system's mouse, clock and timer.
#pragma once

// Before the first press is queued, and once no more will be.
void StartLeftPresses();
void StopLeftPresses();
void QueueLeftPress(int nHoldMs);
void CancelLeftPresses();
