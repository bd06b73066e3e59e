// The waiter that the press thread times its pauses and holds with, on a
// clock of its own and on systems whose timed waits wake late in nine ways,
// and on one whose tick changes while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../../press/precisewait.h"

namespace {

enum class Timer {
    Ticks,          // every timed wait ends on the next tick of 15.625 ms
    RandomlyLate,   // anywhere up to 16 ms late
    Fine,           // 50 us late
    OnePreemption,  // 50 us late, but the fifth sleep, while calibrating, 40 ms
    LongTail,       // 50 us late, but one wake in a hundred 3 ms
    // 50 us late, but every 64th wake 6 ms, from the fifth on: above the
    // spin's 3 ms floor, and rarer than a short memory of wakes keeps.
    RareLongTail,
    // The same, every 200th wake: rarer than a memory of fewer than 256 wakes keeps.
    RarestLongTail,
    // Ticks of 15.625 ms at a phase of their own, each wake up to 1.1 ms after
    // its tick, as the benchmark's coarse timer wakes under Wine: later than
    // the coarsest tick after the sleep's end at worst.
    TicksAtAPhase,
    // Ticks at another phase, each wake up to 0.3 ms after its tick, and every
    // 50th from the fifth on 4 ms after it: a thread that waited for a
    // processor beside busy loops.
    TicksBesideBusyLoops,
};

const LONGLONG kTickUs = 15625;

// How late the timer itself wakes at worst, leaving out a thread that waited
// for a processor.
LONGLONG TimerLatenessUs(Timer timer)
{
    switch (timer) {
    case Timer::Ticks:
        return kTickUs;
    case Timer::RandomlyLate:
        return 16000;
    case Timer::LongTail:
        return 3000;
    case Timer::RareLongTail:
    case Timer::RarestLongTail:
        return 6000;
    case Timer::TicksAtAPhase:
        return kTickUs + 1100;
    case Timer::TicksBesideBusyLoops:
        return kTickUs + 4000;
    default:
        return 50;
    }
}

// Where a timer's wakes fall on ticks: their length and phase, and how late
// after its tick a wake comes.
struct Ticks {
    LONGLONG tickUs;
    LONGLONG phaseUs;
    LONGLONG lateAtMostUs;   // each wake anywhere up to this after its tick
    int busyEvery;           // every so many wakes (0: none), from the fifth on, ...
    LONGLONG busyLateUs;     // ... this after its tick
};

// None for the timers that do not tick.
Ticks TicksOf(Timer timer)
{
    switch (timer) {
    case Timer::Ticks:
        return { kTickUs, 0, 0, 0, 0 };
    case Timer::TicksAtAPhase:
        return { kTickUs, 4321, 1100, 0, 0 };
    case Timer::TicksBesideBusyLoops:
        return { kTickUs, 9876, 300, 50, 4000 };
    default:
        return { 0, 0, 0, 0, 0 };
    }
}

// The most a wake comes after its tick.
LONGLONG WorstLateAfterTickUs(const Ticks& ticks)
{
    return std::max(ticks.lateAtMostUs, ticks.busyLateUs);
}

// The first tick at or after a time.
LONGLONG TickAtOrAfter(const Ticks& ticks, LONGLONG us)
{
    return ticks.phaseUs + (us - ticks.phaseUs + ticks.tickUs - 1) / ticks.tickUs * ticks.tickUs;
}

// The last tick at or before a time.
LONGLONG TickAtOrBefore(const Ticks& ticks, LONGLONG us)
{
    return ticks.phaseUs + (us - ticks.phaseUs) / ticks.tickUs * ticks.tickUs;
}

struct FakeSystem {
    Timer timer;
    LONGLONG nowUs;
    LONGLONG lastWakeUs;  // when the last sleep returned
    LONGLONG stopAtUs;    // the stop event is signalled then
    int sleeps;
    std::mt19937 random;
    LONGLONG deadlineUs;     // of the wait under way
    LONGLONG latestDueUs;    // the latest end of a sleep asked for in it
    Ticks ticks;             // where the timer ticks (tickUs 0: it does not)
    LONGLONG lastWakeTickUs; // the tick that the last sleep ended on
};
FakeSystem g_system;

// Every look at the clock takes a microsecond, as it would in a spin.
LONGLONG FakeNow()
{
    return ++g_system.nowUs;
}

BOOL FakeSleep(LONGLONG us, HANDLE)
{
    LONGLONG due = g_system.nowUs + us;
    g_system.latestDueUs = std::max(g_system.latestDueUs, due);
    LONGLONG wake = due + 50;
    ++g_system.sleeps;
    const Ticks& ticks = g_system.ticks;
    if (ticks.tickUs != 0) {
        g_system.lastWakeTickUs = TickAtOrAfter(ticks, due);
        wake = g_system.lastWakeTickUs
            + (ticks.busyEvery != 0 && g_system.sleeps % ticks.busyEvery == 5
                   ? ticks.busyLateUs
                   : std::uniform_int_distribution<LONGLONG>(0, ticks.lateAtMostUs)(g_system.random));
    } else if (g_system.timer == Timer::RandomlyLate)
        wake = due + std::uniform_int_distribution<LONGLONG>(0, 16000)(g_system.random);
    else if (g_system.timer == Timer::OnePreemption && g_system.sleeps == 5)
        wake = due + 40000;
    else if (g_system.timer == Timer::LongTail && std::uniform_int_distribution<int>(0, 99)(g_system.random) == 0)
        wake = due + 3000;
    else if (g_system.timer == Timer::RareLongTail && g_system.sleeps % 64 == 5)
        wake = due + 6000;
    else if (g_system.timer == Timer::RarestLongTail && g_system.sleeps % 200 == 5)
        wake = due + 6000;
    if (g_system.stopAtUs < wake) {
        g_system.nowUs = std::max(g_system.nowUs, g_system.stopAtUs);
        return FALSE;
    }
    g_system.nowUs = g_system.lastWakeUs = wake;
    return TRUE;
}

const CPreciseWaiter::Operations kFakeOperations = { &FakeNow, &FakeSleep };

void Start(Timer timer)
{
    g_system = FakeSystem{ timer, 1000003, 0, LLONG_MAX, 0, std::mt19937(20261230), LLONG_MAX, 0, TicksOf(timer), 0 };
}

const char* TimerName(Timer timer)
{
    switch (timer) {
    case Timer::Ticks:
        return "Ticks";
    case Timer::RandomlyLate:
        return "RandomlyLate";
    case Timer::Fine:
        return "Fine";
    case Timer::OnePreemption:
        return "OnePreemption";
    case Timer::LongTail:
        return "LongTail";
    case Timer::RareLongTail:
        return "RareLongTail";
    case Timer::RarestLongTail:
        return "RarestLongTail";
    case Timer::TicksAtAPhase:
        return "TicksAtAPhase";
    case Timer::TicksBesideBusyLoops:
        return "TicksBesideBusyLoops";
    }
    return "?";
}

class PreciseWait : public testing::TestWithParam<Timer> {};

}  // namespace

// The system's coarsest tick: a wait may spin its timer's worst lateness and
// up to one tick more, but a wake that waited for a processor, later than
// any tick, must not lengthen every spin after it.
const LONGLONG kCoarsestTickUs = 16000;

TEST_P(PreciseWait, EverySettlePauseAndHoldEndsOnTimeNeverSleepingPastItNorSpinningLongerThanItsTimerCallsFor)
{
    Start(GetParam());
    const LONGLONG spinBoundUs = TimerLatenessUs(GetParam()) + kCoarsestTickUs;
    CPreciseWaiter waiter(kFakeOperations);
    waiter.Calibrate(nullptr);
    const int kHoldsMs[] = { 0, 1, 3, 10, 15, 16, 17, 30, 31, 47, 100, 250, 1445, 3000 };
    // Every hold many times, each after its settle pause, as the press thread
    // waits: several of the rarest late wakes, and the sleeps between them.
    for (int round = 0; round < 20; ++round) {
        for (int holdMs : kHoldsMs) {
            for (LONGLONG waitUs : { 30000LL, holdMs * 1000LL }) {
                LONGLONG startUs = g_system.nowUs;
                LONGLONG deadline = startUs + waitUs;
                g_system.deadlineUs = deadline;
                g_system.latestDueUs = 0;
                ASSERT_TRUE(waiter.WaitUntil(deadline, nullptr));
                LONGLONG endUs = g_system.nowUs;
                EXPECT_GE(endUs, deadline) << "a wait of " << waitUs << " us";
                EXPECT_LT(endUs - deadline, 1000) << "a wait of " << waitUs << " us, round " << round;
                EXPECT_LE(g_system.latestDueUs, deadline)
                    << "a wait of " << waitUs << " us asked for a sleep past its end, round " << round;
                LONGLONG spinUs = endUs - std::max(startUs, g_system.lastWakeUs);
                EXPECT_LE(spinUs, spinBoundUs) << "a wait of " << waitUs << " us, round " << round;
            }
        }
    }
}

TEST_P(PreciseWait, AStopWhileItSleepsEndsTheWaitThen)
{
    Start(GetParam());
    CPreciseWaiter waiter(kFakeOperations);
    waiter.Calibrate(nullptr);
    LONGLONG startUs = g_system.nowUs;
    g_system.stopAtUs = startUs + 100000;
    EXPECT_FALSE(waiter.WaitUntil(startUs + 1445000, nullptr));
    EXPECT_EQ(g_system.nowUs, g_system.stopAtUs);
}

INSTANTIATE_TEST_SUITE_P(Each, PreciseWait, testing::Values(Timer::Ticks, Timer::RandomlyLate, Timer::Fine,
                                                         Timer::OnePreemption, Timer::LongTail,
                                                         Timer::RareLongTail, Timer::RarestLongTail,
                                                         Timer::TicksAtAPhase, Timer::TicksBesideBusyLoops),
                         [](const testing::TestParamInfo<Timer>& info) { return TimerName(info.param); });

namespace {

// The lead that a worst lateness calls for: a quarter more and 0.25 ms, as
// the waiter reckons it, and what its measure of that lateness may be over:
// placing the ticks from wakes each late by a different amount, by up to a
// fifth of the worst, and measuring their length, by a few microseconds.
LONGLONG LeadForUs(LONGLONG worstUs)
{
    return worstUs + worstUs / 4 + 250 + worstUs / 5 + 50;
}

// The settle pause and holds of jumps of random lengths from 0 to 1200 px at
// the coefficients 0.3, 1, 1.7 and 2.5, as the benchmark makes them.
std::vector<LONGLONG> JumpWaitsUs(int jumps, unsigned seed)
{
    std::mt19937 random(seed);
    const double kCoefficients[] = { 0.3, 1.0, 1.7, 2.5 };
    std::vector<LONGLONG> waits;
    for (int i = 0; i < jumps; ++i) {
        waits.push_back(30000);
        int distance = std::uniform_int_distribution<int>(0, 1200)(random);
        waits.push_back(static_cast<LONGLONG>(distance * kCoefficients[i % 4]) * 1000);
    }
    return waits;
}

class OnTicks : public testing::TestWithParam<Timer> {};

}  // namespace

// Once it knows the tick, each wait that has room to sleep wakes on the last
// tick that leaves a wake's worst lateness after its tick before the deadline,
// and spins from there; where its wakes come on their ticks, it spins no longer
// over all than a spin started 16 ms before each deadline, whose wake ends on
// the first tick after that.
TEST_P(OnTicks, EachWaitSpinsFromTheLastTickThatLeavesAWakesLateness)
{
    Start(GetParam());
    const Ticks ticks = g_system.ticks;
    CPreciseWaiter waiter(kFakeOperations);
    waiter.Calibrate(nullptr);
    const LONGLONG leadUs = LeadForUs(WorstLateAfterTickUs(ticks));
    LONGLONG spunUs = 0, spunFromSixteenMsUs = 0;
    int late = 0, spunLongerThanNeeded = 0, waits = 0;
    const std::vector<LONGLONG> kWaitsUs = JumpWaitsUs(340, 20270103);
    for (size_t i = 0; i < kWaitsUs.size(); ++i) {
        LONGLONG waitUs = kWaitsUs[i];
        LONGLONG startUs = g_system.nowUs;
        LONGLONG deadline = startUs + waitUs;
        g_system.lastWakeTickUs = LLONG_MIN;
        ASSERT_TRUE(waiter.WaitUntil(deadline, nullptr));
        LONGLONG endUs = g_system.nowUs;
        // From when the wakes' worst lateness has been seen once.
        if (i < 80)
            continue;
        ++waits;
        if (endUs - deadline >= 100)
            ++late;
        LONGLONG spinUs = endUs - std::max(startUs, g_system.lastWakeUs);
        spunUs += spinUs;
        LONGLONG lastTickUs = TickAtOrBefore(ticks, deadline - leadUs);
        // Where the wait is long enough to sleep to that tick wherever the
        // ticks lie, it did.
        if (waitUs > leadUs + ticks.tickUs + 100 && g_system.lastWakeTickUs < lastTickUs)
            ++spunLongerThanNeeded;
        spunFromSixteenMsUs += deadline - 16000 - startUs < 100 ? waitUs
                                                                 : deadline - TickAtOrAfter(ticks, deadline - 16000);
    }
    printf("TMP spun %lld us a wait, from 16 ms %lld\n", spunUs / waits, spunFromSixteenMsUs / waits);
    EXPECT_EQ(late, 0) << "of " << waits << " waits";
    EXPECT_EQ(spunLongerThanNeeded, 0) << "of " << waits << " waits";
    if (WorstLateAfterTickUs(ticks) < 100) {
        EXPECT_LE(spunUs, spunFromSixteenMsUs) << "spun " << spunUs / waits << " us a wait on average";
    }
}

INSTANTIATE_TEST_SUITE_P(Each, OnTicks, testing::Values(Timer::Ticks, Timer::TicksAtAPhase, Timer::TicksBesideBusyLoops),
                         [](const testing::TestParamInfo<Timer>& info) { return TimerName(info.param); });

// Windows changes the tick while the program runs: covered, the program's
// timer falls back to 15.625 ms ticks, at a phase of their own each time;
// shown, it is fine again; another program may ask for another tick. Right
// after a change a wait can end late, once or twice, until the waiter has seen
// the new ticks; from then on every wait ends on time, on a fine timer
// spinning no more than its least lead again, and on ticks spinning from the
// last tick that leaves a wake's lateness.
TEST(PreciseWaitThroughChanges, ATickIsLearnedAndFollowedThroughEachChangeOfTick)
{
    struct Era {
        const char* name;
        Ticks ticks;  // tickUs 0: a fine timer
    };
    const Era kEras[] = {
        { "15.625 ms ticks", { kTickUs, 4321, 1100, 0, 0 } },
        { "a fine timer", { 0, 0, 0, 0, 0 } },
        { "15.625 ms ticks at another phase", { kTickUs, 11111, 1100, 0, 0 } },
        { "10 ms ticks", { 10000, 777, 1100, 0, 0 } },
        { "15.625 ms ticks again", { kTickUs, 2222, 1100, 0, 0 } },
        { "a fine timer again", { 0, 0, 0, 0, 0 } },
    };
    const int kSettlingWaits = 8;
    Start(Timer::Fine);
    g_system.ticks = kEras[0].ticks;
    CPreciseWaiter waiter(kFakeOperations);
    waiter.Calibrate(nullptr);
    unsigned seed = 1;
    for (const Era& era : kEras) {
        g_system.ticks = era.ticks;
        int waits = 0, lateRightAfter = 0;
        for (LONGLONG waitUs : JumpWaitsUs(60, seed++)) {
            LONGLONG startUs = g_system.nowUs;
            LONGLONG deadline = startUs + waitUs;
            g_system.lastWakeTickUs = LLONG_MIN;
            g_system.latestDueUs = 0;
            ASSERT_TRUE(waiter.WaitUntil(deadline, nullptr));
            LONGLONG endUs = g_system.nowUs;
            LONGLONG spinUs = endUs - std::max(startUs, g_system.lastWakeUs);
            bool late = endUs - deadline >= 100;
            if (++waits <= kSettlingWaits) {
                lateRightAfter += late;
                continue;
            }
            EXPECT_FALSE(late) << era.name << ", wait " << waits << " of " << waitUs << " us ended "
                               << endUs - deadline << " us late";
            EXPECT_LE(g_system.latestDueUs, deadline) << era.name << ", wait " << waits;
            if (era.ticks.tickUs == 0) {
                EXPECT_LE(spinUs, 3000 + 10) << era.name << ", wait " << waits << " of " << waitUs << " us";
                continue;
            }
            LONGLONG leadUs = LeadForUs(era.ticks.lateAtMostUs);
            LONGLONG lastTickUs = TickAtOrBefore(era.ticks, deadline - leadUs);
            if (waitUs > leadUs + era.ticks.tickUs + 100) {
                EXPECT_GE(g_system.lastWakeTickUs, lastTickUs)
                    << era.name << ", wait " << waits << " of " << waitUs << " us spun " << spinUs << " us";
            }
        }
        EXPECT_LE(lateRightAfter, 3) << era.name << ": of the first " << kSettlingWaits << " waits";
    }
}
