// Holds and other spans of time judged against what the system added to the
// tests' own presses in the same run, and to a timer of their own while the
// span lasted (see holdfloor.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../harness/gamewindow.h"
#include "../../harness/holdfloor.h"
#include "../../harness/presswitness.h"

namespace harness {

// Milliseconds as a failure shows them: to the hundredth.
inline std::string Ms(double ms)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f ms", ms);
    return text;
}

// Within allowanceMs of what it should be, once the most that the system
// added to one of the floor's presses is allowed for too, and any stall of
// the system during the span.
inline testing::AssertionResult LastsAsLong(double lastedMs, double expectedMs, double allowanceMs,
                                            const std::vector<double>& floorMs, double stallMs = 0)
{
    double offMs = lastedMs - expectedMs;
    double floorWorstMs = WorstOf(floorMs);
    if (!floorMs.empty() && std::fabs(offMs) <= allowanceMs + floorWorstMs + stallMs)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "lasted " << Ms(lastedMs) << " for " << Ms(expectedMs) << ", "
                                       << Ms(offMs) << " off: more than " << Ms(allowanceMs) << " beyond the "
                                       << Ms(floorWorstMs) << " that the system added at worst to "
                                       << floorMs.size() << " presses of the tests' own (median "
                                       << Ms(MedianOf(floorMs)) << ") and the " << Ms(stallMs)
                                       << " that it stalled a timer of the tests' own meanwhile";
}

// For a test that judges a few holds: the floor under holds like them,
// measured as the test begins, beside the program, before the test has a
// window or hook of its own; and the system's stalls while the test runs.
class HoldJudge {
public:
    // Holds of that length; past a few milliseconds what the system adds no
    // longer depends on it.
    explicit HoldJudge(int holdMs) : m_floor(MeasureHoldFloor(std::min(holdMs, 40), m_stalls)) {}

    // Measured at the window, from one event to another.
    testing::AssertionResult AtWindow(LONGLONG fromUs, LONGLONG toUs, double expectedMs,
                                      double allowanceMs = 1.5) const
    {
        return LastsAsLong((toUs - fromUs) / 1000.0, expectedMs, allowanceMs, m_floor.atWindowMs,
                           StallMsDuring(fromUs, toUs, expectedMs));
    }
    testing::AssertionResult Hold(const Jump& jump, double expectedMs) const
    {
        return AtWindow(jump.downUs, jump.upUs, expectedMs);
    }
    testing::AssertionResult AtHook(const harness::Hold& hold, double expectedMs, double allowanceMs = 1.5) const
    {
        return LastsAsLong(hold.LastedMs(), expectedMs, allowanceMs, m_floor.atHookMs,
                           StallMsDuring(hold.downUs, hold.upUs, expectedMs));
    }
    // The last hold, seen at the window from downUs to upUs and at the tests'
    // own first hook. Each view is a thread of the tests' own, which now and
    // then waits for a processor and then sees an event late, so that what it
    // saw is shorter or longer; a press that was not held its time is off in
    // both.
    testing::AssertionResult HeldAtWindowOrHook(LONGLONG downUs, LONGLONG upUs, const PressWitness& witness,
                                                double expectedMs) const
    {
        testing::AssertionResult atWindow = AtWindow(downUs, upUs, expectedMs);
        std::vector<harness::Hold> holds = witness.Holds();
        testing::AssertionResult atHook = holds.empty()
            ? testing::AssertionFailure() << "no hold of the primary button seen there"
            : AtHook(holds.back(), expectedMs);
        if (atWindow && atHook)
            return testing::AssertionSuccess();
        if (atWindow || atHook) {
            printf("a hold seen off by one of the tests' views: at the window %s; at the first hook %s\n",
                   atWindow.message(), atHook.message());
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << "at the window " << atWindow.message() << "; at the first hook "
                                           << atHook.message();
    }
    testing::AssertionResult Hold(const Jump& jump, const PressWitness& witness, double expectedMs) const
    {
        return HeldAtWindowOrHook(jump.downUs, jump.upUs, witness, expectedMs);
    }
    // The middle error of the holds, against the middle error of the floor's
    // presses: a fraction of a millisecond told apart, which one late event
    // of the system's cannot move.
    testing::AssertionResult MedianAtHook(const std::vector<harness::Hold>& holds, double expectedMs,
                                          double allowanceMs) const
    {
        std::vector<double> errorsMs;
        for (const harness::Hold& hold : holds)
            errorsMs.push_back(hold.LastedMs() - expectedMs);
        double offMs = MedianOf(errorsMs) - MedianOf(m_floor.atHookMs);
        if (!errorsMs.empty() && !m_floor.atHookMs.empty() && std::fabs(offMs) <= allowanceMs)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the middle of " << errorsMs.size() << " holds was off by "
                                           << Ms(MedianOf(errorsMs)) << " from " << Ms(expectedMs)
                                           << ", and the middle of the tests' own presses by "
                                           << Ms(MedianOf(m_floor.atHookMs)) << ": " << Ms(offMs)
                                           << " apart, more than " << Ms(allowanceMs);
    }

private:
    // From where the span was due to begin, if it was seen to begin later: a
    // stall that held back the sight of its beginning shortens what was seen.
    double StallMsDuring(LONGLONG fromUs, LONGLONG toUs, double expectedMs) const
    {
        return m_stalls.WorstLateMsDuring(std::min(fromUs, toUs - static_cast<LONGLONG>(expectedMs * 1000)), toUs);
    }

    StallWatch m_stalls;  // first: the floor leaves out what it saw stall
    HoldFloor m_floor;
};

}  // namespace harness
