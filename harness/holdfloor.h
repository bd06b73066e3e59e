// What the system adds to a hold in this run. A 0 ms press is a down and an
// up sent one after the other, and on their way to the first hook the system
// alone can put milliseconds between them, more on some machines than on
// others. So the program's holds are judged against presses of the tests'
// own, sent through the same call as the program's, held on the same clock
// and timed where the program's are: at the tests' hook and at the window.
#pragma once

#include <windows.h>

#include <vector>

#include "gamewindow.h"
#include "lock.h"

namespace harness {

// One press of the primary button at the cursor, held for holdMs by spinning
// on the clock; then waits until the window has seen its up. False when it
// has not within 5 s.
bool SendReferencePress(const GameWindow& game, int holdMs);

// Each press's error, seen minus held, in ms.
struct HoldFloor {
    std::vector<double> atHookMs;
    std::vector<double> atWindowMs;
};

// A thread of the tests' own that waits a millisecond at a time on a timer,
// as the program's press does between its button-down and up. Where the
// system wakes it late, the system has stalled, and a hold that spans that
// moment can end as late through no fault of the program's.
class StallWatch {
public:
    StallWatch();
    ~StallWatch();
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // The latest of its wakes more than 2 ms late, in ms, among the waits
    // that overlap the span; 0 where there was none.
    double WorstLateMsDuring(LONGLONG fromUs, LONGLONG toUs) const;

private:
    static DWORD WINAPI ThreadProc(LPVOID param);

    struct LateWake {
        LONGLONG dueUs, wokeUs;
    };
    HANDLE m_hStop = nullptr;
    HANDLE m_hThread = nullptr;
    mutable Lock m_lock;
    std::vector<LateWake> m_lateWakes;
};

// Presses of holdMs, on a window and a hook of their own over the whole
// screen, beside the program as it runs. Made while the test has neither a
// window nor a hook of its own, which would see them too. A press over which
// the watch saw a stall is left out, as a hold of the program's over one is
// excused: the floor is what the system adds where it does not stall.
HoldFloor MeasureHoldFloor(int holdMs, const StallWatch& stalls, int presses = 9);

double MedianOf(std::vector<double> values);
// The largest error either way.
double WorstOf(const std::vector<double>& errorsMs);

}  // namespace harness
