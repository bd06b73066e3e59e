// The clock that the presses are timed on.
#pragma once

#include <windows.h>

// The performance counter in microseconds.
LONGLONG QueryMicroseconds();
