// The program's presses of the left button: one presser on the system's
// mouse, clock and timer, made before any thread of the program runs.
#pragma once

#include <windows.h>

// The performance counter in microseconds: the clock the presses are timed on.
LONGLONG QueryMicroseconds();

void StartLeftPresses();
void QueueLeftPress(int nHoldMs);
void CancelLeftPresses();
void StopLeftPresses();
