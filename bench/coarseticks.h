// The ticks of the benchmark's coarse timer, which the benchmark gives and
// QuorvelCoarseTimer.exe's timed waits end on. Windows ends a wait on its
// timer's tick; under Wine a timed wait takes whole milliseconds from the
// moment it begins, so a wait rounded up to the tick could end up to a
// millisecond after it. While the benchmark runs a coarse-timer mode, a thread
// of its own sets the event at each tick, on the performance counter that both
// read, and the coarse timer's waits end at the event.
#pragma once

#include <windows.h>

const LONGLONG kCoarseTickUs = 15625;
// Tick n falls at n ticks of the performance counter's microseconds.
const wchar_t kCoarseTickEventName[] = L"Local\\Quorvel benchmark: a tick of the coarse timer";
