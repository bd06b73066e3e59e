// The waiter on a crowded machine, where the scheduler cuts a spin that runs
// longer than its slice, as Linux does to a Windows thread of any priority
// beside a busy loop on every core, and on one where it does not, as Windows
// does for a time-critical thread.
#include <gtest/gtest.h>

#include "../../press/precisewait.h"

namespace {

struct FakeMachine {
    bool cutsSpins;
    LONGLONG nowUs;
    LONGLONG sliceEndUs;  // a thread that has run this long since its wake loses its processor
    int sleeps;
};
FakeMachine g_machine;

const LONGLONG kSliceUs = 3000;
const LONGLONG kCutUs = 4000;  // a busy loop's turn

LONGLONG FakeNow()
{
    if (++g_machine.nowUs > g_machine.sliceEndUs && g_machine.cutsSpins) {
        g_machine.nowUs += kCutUs;
        g_machine.sliceEndUs = g_machine.nowUs + kSliceUs;
    }
    return g_machine.nowUs;
}

// Wakes 0.5 ms late, and every 50th time 4 ms: a thread that waited for a
// processor as it woke, which the lead learns.
BOOL FakeSleep(LONGLONG us, HANDLE)
{
    ++g_machine.sleeps;
    g_machine.nowUs += us + (g_machine.sleeps % 50 == 10 ? 4000 : 500);
    g_machine.sliceEndUs = g_machine.nowUs + kSliceUs;
    return TRUE;
}

const CPreciseWaiter::Operations kFakeOperations = { &FakeNow, &FakeSleep };

struct Waits {
    int count = 0;
    int late = 0;  // more than 0.3 ms after the deadline
    int sleptMoreThanOnce = 0;
    // With less than 1 ms of the slice left as the wait ends: the button event
    // that the press thread sends then waits for a busy loop's turn.
    int endedAtTheSlicesEnd = 0;
};

// Settle pauses and holds one after the other, as the press thread waits.
Waits WaitOnMachine(bool cutsSpins)
{
    g_machine = FakeMachine{ cutsSpins, 1000003, 0, 0 };
    g_machine.sliceEndUs = g_machine.nowUs + kSliceUs;
    CPreciseWaiter waiter(kFakeOperations);
    waiter.Calibrate(nullptr);
    Waits waits;
    const int kHoldsMs[] = { 30, 47, 100, 250, 1445, 3000 };
    for (int round = 0; round < 30; ++round) {
        for (int holdMs : kHoldsMs) {
            for (LONGLONG waitUs : { 30000LL, holdMs * 1000LL }) {
                int sleepsBefore = g_machine.sleeps;
                LONGLONG deadline = g_machine.nowUs + waitUs;
                EXPECT_TRUE(waiter.WaitUntil(deadline, nullptr));
                ++waits.count;
                if (g_machine.nowUs - deadline > 300)
                    ++waits.late;
                if (g_machine.sleeps - sleepsBefore > 1)
                    ++waits.sleptMoreThanOnce;
                if (g_machine.cutsSpins && g_machine.sliceEndUs - g_machine.nowUs < 1000)
                    ++waits.endedAtTheSlicesEnd;
            }
        }
    }
    return waits;
}

}  // namespace

// Spinning the whole learned lead of 5.25 ms, each spin would be cut and end
// about 3 ms late.
TEST(CrowdedWait, OnceASpinHasBeenCutTheSpinsStayWithinTheSlice)
{
    Waits waits = WaitOnMachine(true);
    EXPECT_LE(waits.late, waits.count / 20) << "of " << waits.count << " waits";
}

// Spinning the least lead of 3 ms after a wake 0.5 ms late, each wait would
// end with 0.5 ms of the slice left.
TEST(CrowdedWait, OnceASpinHasBeenCutTheWaitsEndWithTheSliceToSpare)
{
    Waits waits = WaitOnMachine(true);
    EXPECT_LE(waits.endedAtTheSlicesEnd, waits.count / 20) << "of " << waits.count << " waits";
}

TEST(CrowdedWait, WhereNoSpinIsCutEachWaitSleepsOnceAndSpinsItsWholeLead)
{
    Waits waits = WaitOnMachine(false);
    EXPECT_EQ(waits.late, 0);
    EXPECT_EQ(waits.sleptMoreThanOnce, 0);
}
