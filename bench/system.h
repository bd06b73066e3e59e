// What the system under the benchmark is and does: its version, its timer,
// and the processor time that another process's threads take.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// "Windows 10.0.22631.4602", or under Wine "Wine 8.0 (as Windows 10.0.19043)".
std::string SystemName();
// The resolution of the system's timer in force now, in milliseconds; 0 when
// the system does not say.
double TimerResolutionMs();
// The latest of 40 waits of 1 to 30 ms on a high-resolution timer, in
// milliseconds: how late the program's timed waits wake here at worst.
double TimerLatenessMs();
// Processor time of each thread of the process, user and kernel, in
// milliseconds, in the order they started in: the dialog's, the press
// thread, the hook's.
std::vector<double> ThreadCpuMs(DWORD processId);
// Whether the window at the middle of hWnd is another one, as the game's
// window covers the program's dialog.
bool IsCovered(HWND hWnd);
