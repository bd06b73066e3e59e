// The system's timed wait, on each of the timers it can wait on, bounded by
// what that timer allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "../../press/clock.h"
#include "../../press/systemtimer.h"
#include "../importswap.h"

namespace {

// No handle to wait on: the stop that a failed CreateEventW leaves.
enum class StopAt { Never, Before, During, NoHandle };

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

// How long the high-resolution timer sleeps is told from whole milliseconds
// on a fake timer, below: under Wine every timed wait ends on the Wine
// server's millisecond poll.
const SleepCase kSleepCases[] = {
    { "HighResolutionEndsAtAStopAlreadySignalled", kHigh, 10000000, StopAt::Before, FALSE, 0, kSchedulingUs },
    { "HighResolutionEndsAtAStopDuringIt", kHigh, 10000000, StopAt::During, FALSE, 50000, 50000 + kTickUs + kSchedulingUs },
    // Whole milliseconds at a 1 ms resolution: rounded up, then up to 1 ms late.
    { "WholeMillisecondsSleepAsAsked", kWhole, 20000, StopAt::Never, TRUE, 20000, 21000 + kSchedulingUs },
    { "WholeMillisecondsRoundASubMillisecondUp", kWhole, 300, StopAt::Never, TRUE, 1000, 2000 + kSchedulingUs },
    { "WholeMillisecondsEndAtAStopAlreadySignalled", kWhole, 10000000, StopAt::Before, FALSE, 0, kSchedulingUs },
    { "WholeMillisecondsEndAtAStopDuringIt", kWhole, 10000000, StopAt::During, FALSE, 50000, 50000 + kTickUs + kSchedulingUs },
    // A wait that fails returns at once, and is no sleep.
    { "HighResolutionFailsWithNoStopToWaitOn", kHigh, 20000, StopAt::NoHandle, FALSE, 0, kSchedulingUs },
    { "WholeMillisecondsFailWithNoStopToWaitOn", kWhole, 20000, StopAt::NoHandle, FALSE, 0, kSchedulingUs },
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
        HANDLE hStop = c.stop == StopAt::NoHandle ? nullptr : ::CreateEventW(nullptr, TRUE, c.stop == StopAt::Before, nullptr);
        LONGLONG startUs = QueryMicroseconds();
        HANDLE hSignaller = c.stop == StopAt::During
            ? ::CreateThread(nullptr, 0, &SignalAfter50Ms, hStop, 0, nullptr) : nullptr;
        EXPECT_EQ(SleepOrStop(c.askedUs, hStop), c.slept);
        tookUs.push_back(QueryMicroseconds() - startUs);
        if (hSignaller != nullptr) {
            ::WaitForSingleObject(hSignaller, INFINITE);
            ::CloseHandle(hSignaller);
        }
        if (hStop != nullptr)
            ::CloseHandle(hStop);
    }
    std::sort(tookUs.begin(), tookUs.end());
    // None ends early; the median ends within its timer's bound.
    EXPECT_GE(tookUs.front(), c.leastUs);
    EXPECT_LE(tookUs[kTries / 2], c.mostUs) << "the longest took " << tookUs.back() << " us";
}

INSTANTIATE_TEST_SUITE_P(Each, SleepOrStopTest, testing::ValuesIn(kSleepCases),
                         [](const testing::TestParamInfo<SleepCase>& info) { return info.param.name; });

namespace {

// A timer of the test's own in the system's place: it wakes exactly when it
// is set to, on a clock that only its waits move, in units of 100 ns; a
// timed wait on a handle alone sleeps its whole milliseconds there.
LONGLONG g_fakeNow;
LONGLONG g_fakeDue;  // relative, as the waits set it
bool g_fakeTimerSet;

BOOL WINAPI FakeSetWaitableTimer(HANDLE, const LARGE_INTEGER* pDue, LONG, PTIMERAPCROUTINE, LPVOID, BOOL)
{
    g_fakeDue = -pDue->QuadPart;
    g_fakeTimerSet = pDue->QuadPart < 0;
    return TRUE;
}
DWORD WINAPI FakeWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL, DWORD)
{
    if (nCount != 2 || !g_fakeTimerSet)
        return WAIT_FAILED;
    if (::WaitForSingleObjectEx(pHandles[0], 0, FALSE) == WAIT_OBJECT_0)
        return WAIT_OBJECT_0;
    g_fakeNow += g_fakeDue;
    g_fakeTimerSet = false;
    return WAIT_OBJECT_0 + 1;
}
DWORD WINAPI FakeWaitForSingleObject(HANDLE hHandle, DWORD dwMs)
{
    if (::WaitForSingleObjectEx(hHandle, 0, FALSE) == WAIT_OBJECT_0)
        return WAIT_OBJECT_0;
    g_fakeNow += dwMs * 10000LL;
    return WAIT_TIMEOUT;
}

struct FakeSleepCase {
    const char* name;
    LONGLONG askedUs;
    // Below the whole milliseconds that the other timer rounds up to.
    LONGLONG leastUs, mostUs;
};

void PrintTo(const FakeSleepCase& c, std::ostream* os) { *os << c.name; }

const FakeSleepCase kFakeSleepCases[] = {
    { "SleepsAsAsked", 20300, 20300, 20999 },
    { "SleepsASubMillisecond", 300, 300, 999 },
};

class HighResolutionSleep : public testing::TestWithParam<FakeSleepCase> {
protected:
    void TearDown() override { CloseSystemTimer(); }
};

}  // namespace

TEST_P(HighResolutionSleep, EndsWithinTheMillisecondAsked)
{
    const FakeSleepCase& c = GetParam();
    if (OpenSystemTimer(kHigh) != kHigh)
        GTEST_SKIP() << "this system has no high-resolution timer";
    HANDLE hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_fakeNow = 0;
    g_fakeTimerSet = false;
    BOOL bSlept;
    {
        ImportSwap setTimer("SetWaitableTimer", reinterpret_cast<void*>(&FakeSetWaitableTimer));
        ImportSwap waitForMany("WaitForMultipleObjects", reinterpret_cast<void*>(&FakeWaitForMultipleObjects));
        ImportSwap waitForOne("WaitForSingleObject", reinterpret_cast<void*>(&FakeWaitForSingleObject));
        ASSERT_TRUE(setTimer.Swapped() && waitForMany.Swapped() && waitForOne.Swapped());
        bSlept = SleepOrStop(c.askedUs, hStop);
    }
    ::CloseHandle(hStop);
    EXPECT_TRUE(bSlept);
    EXPECT_GE(g_fakeNow / 10, c.leastUs);
    EXPECT_LE(g_fakeNow / 10, c.mostUs) << "slept whole milliseconds";
}

INSTANTIATE_TEST_SUITE_P(Each, HighResolutionSleep, testing::ValuesIn(kFakeSleepCases),
                         [](const testing::TestParamInfo<FakeSleepCase>& info) { return info.param.name; });

// What tells the high-resolution timer from one of whole milliseconds, which
// never sleeps less than 1 ms: the median of nine sleeps of 300 us. A Wine
// server that is still starting the desktop wakes every sleep late for a
// while (about a second, seen at the start of a test run), so the nine come
// after a warm-up that lasts until one sleep ends under a millisecond, for up
// to 5 s: a timer that only now and then does is still told by the nine.
// Under Wine every timed wait, on this timer too, ends on the Wine server's
// own millisecond poll: of nine sleeps of 300 us, seven or eight take 1.1 to
// 1.3 ms there, so the test holds on Windows only.
TEST(HighResolutionTimer, SleepsUnderAMillisecond)
{
    if (::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "under Wine timed waits end on the Wine server's millisecond poll";
    if (OpenSystemTimer(kHigh) != kHigh) {
        CloseSystemTimer();
        GTEST_SKIP() << "this system has no high-resolution timer";
    }
    HANDLE hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto sleepUs = [&] {
        LONGLONG startUs = QueryMicroseconds();
        SleepOrStop(300, hStop);
        return QueryMicroseconds() - startUs;
    };
    for (LONGLONG startedUs = QueryMicroseconds();
         sleepUs() >= 1000 && QueryMicroseconds() - startedUs < 5000000;) {
    }
    std::vector<LONGLONG> sleeps;
    for (int i = 0; i < 9; ++i)
        sleeps.push_back(sleepUs());
    ::CloseHandle(hStop);
    CloseSystemTimer();
    std::sort(sleeps.begin(), sleeps.end());
    EXPECT_LT(sleeps[4], 1000) << "the median of nine sleeps of 300 us; the longest took " << sleeps[8] << " us";
}
