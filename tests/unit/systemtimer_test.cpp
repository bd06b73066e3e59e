// The system's timed wait, on each of the timers it can wait on, bounded by
// what that timer allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "../../press/clock.h"
#include "../../press/systemtimer.h"

namespace {

enum class StopAt { Never, Before, During };

const LONGLONG kTickUs = 15625;
// What a wake may take beyond what its timer allows, on a busy machine: less
// than a coarse timer's tick, which is what these bounds tell apart.
const LONGLONG kSchedulingUs = 8000;
// Each row sleeps this often and is judged by its median, which one
// preemption of the test's thread does not move.
const int kTries = 5;

struct SleepCase {
    const char* name;
    SystemTimer timer;
    LONGLONG askedUs;
    StopAt stop;
    BOOL slept;
    // A wait never ends early; it ends late by at most its timer's step and
    // the machine's scheduling.
    LONGLONG leastUs, mostUs;
};

void PrintTo(const SleepCase& c, std::ostream* os) { *os << c.name; }

const SystemTimer kHigh = SystemTimer::HighResolution;
const SystemTimer kWhole = SystemTimer::WholeMilliseconds;

const SleepCase kSleepCases[] = {
    { "HighResolutionSleepsAsAsked", kHigh, 20000, StopAt::Never, TRUE, 20000, 20000 + kSchedulingUs },
    { "HighResolutionSleepsASubMillisecond", kHigh, 300, StopAt::Never, TRUE, 300, 300 + kSchedulingUs },
    { "HighResolutionEndsAtAStopAlreadySignalled", kHigh, 10000000, StopAt::Before, FALSE, 0, kSchedulingUs },
    { "HighResolutionEndsAtAStopDuringIt", kHigh, 10000000, StopAt::During, FALSE, 50000, 50000 + kTickUs + kSchedulingUs },
    // Whole milliseconds at a 1 ms resolution: rounded up, then up to 1 ms late.
    { "WholeMillisecondsSleepAsAsked", kWhole, 20000, StopAt::Never, TRUE, 20000, 21000 + kSchedulingUs },
    { "WholeMillisecondsRoundASubMillisecondUp", kWhole, 300, StopAt::Never, TRUE, 1000, 2000 + kSchedulingUs },
    { "WholeMillisecondsEndAtAStopAlreadySignalled", kWhole, 10000000, StopAt::Before, FALSE, 0, kSchedulingUs },
    { "WholeMillisecondsEndAtAStopDuringIt", kWhole, 10000000, StopAt::During, FALSE, 50000, 50000 + kTickUs + kSchedulingUs },
};

class SleepOrStopTest : public testing::TestWithParam<SleepCase> {
protected:
    void TearDown() override { CloseSystemTimer(); }
};

// Its own sleep may end up to a tick late: the stop's bound allows for that.
DWORD WINAPI SignalAfter50Ms(LPVOID hStop)
{
    LONGLONG startUs = QueryMicroseconds();
    while (QueryMicroseconds() - startUs < 50000)
        ::Sleep(1);
    ::SetEvent(static_cast<HANDLE>(hStop));
    return 0;
}

}  // namespace

TEST_P(SleepOrStopTest, EndsWhenAskedOrAtTheStop)
{
    const SleepCase& c = GetParam();
    if (OpenSystemTimer(c.timer) != c.timer)
        GTEST_SKIP() << "this system has no high-resolution timer";
    std::vector<LONGLONG> tookUs;
    for (int i = 0; i < kTries; ++i) {
        HANDLE hStop = ::CreateEventW(nullptr, TRUE, c.stop == StopAt::Before, nullptr);
        LONGLONG startUs = QueryMicroseconds();
        HANDLE hSignaller = c.stop == StopAt::During
            ? ::CreateThread(nullptr, 0, &SignalAfter50Ms, hStop, 0, nullptr) : nullptr;
        EXPECT_EQ(SleepOrStop(c.askedUs, hStop), c.slept);
        tookUs.push_back(QueryMicroseconds() - startUs);
        if (hSignaller != nullptr) {
            ::WaitForSingleObject(hSignaller, INFINITE);
            ::CloseHandle(hSignaller);
        }
        ::CloseHandle(hStop);
    }
    std::sort(tookUs.begin(), tookUs.end());
    // None ends early; the median ends within its timer's bound.
    EXPECT_GE(tookUs.front(), c.leastUs);
    EXPECT_LE(tookUs[kTries / 2], c.mostUs) << "the longest took " << tookUs.back() << " us";
}

INSTANTIATE_TEST_SUITE_P(Each, SleepOrStopTest, testing::ValuesIn(kSleepCases),
                         [](const testing::TestParamInfo<SleepCase>& info) { return info.param.name; });

// What tells the high-resolution timer from one of whole milliseconds, which
// never sleeps less than 1 ms. A busy machine, or a Wine server that is
// still starting the desktop, wakes every sleep late for a while: the sleeps
// go on until one ends under a millisecond, for up to 5 s (about a second,
// seen at the start of a test run under Wine).
TEST(HighResolutionTimer, SleepsUnderAMillisecond)
{
    if (OpenSystemTimer(kHigh) != kHigh) {
        CloseSystemTimer();
        GTEST_SKIP() << "this system has no high-resolution timer";
    }
    HANDLE hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    LONGLONG fastestUs = LLONG_MAX;
    int sleeps = 0;
    for (LONGLONG startedUs = QueryMicroseconds(); fastestUs >= 1000 && QueryMicroseconds() - startedUs < 5000000;
         ++sleeps) {
        LONGLONG startUs = QueryMicroseconds();
        ASSERT_TRUE(SleepOrStop(300, hStop));
        fastestUs = std::min(fastestUs, QueryMicroseconds() - startUs);
    }
    ::CloseHandle(hStop);
    CloseSystemTimer();
    EXPECT_LT(fastestUs, 1000) << "the fastest of " << sleeps << " sleeps of 300 us";
}
