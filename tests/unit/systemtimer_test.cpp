// The system's timed wait and the opt-out of power throttling, on the system
// itself and on a fake of the call that some Windows versions reject.
#include <gtest/gtest.h>

#include <vector>

#include "../../press/powerthrottling.h"
#include "../../press/presses.h"
#include "../../press/systemtimer.h"

namespace {

enum class StopAt { Never, Before, During };

struct SleepCase {
    const char* name;
    LONGLONG askedUs;
    StopAt stop;
    BOOL slept;
    // Loose bounds: a busy machine wakes late, never early.
    LONGLONG leastUs, mostUs;
};

void PrintTo(const SleepCase& c, std::ostream* os) { *os << c.name; }

const SleepCase kSleepCases[] = {
    { "SleepsAboutAsLongAsAsked", 20000, StopAt::Never, TRUE, 19000, 1000000 },
    { "SleepsASubMillisecond", 300, StopAt::Never, TRUE, 250, 1000000 },
    { "AStopAlreadySignalledEndsItAtOnce", 10000000, StopAt::Before, FALSE, 0, 1000000 },
    { "AStopDuringItEndsItThen", 10000000, StopAt::During, FALSE, 50000, 2000000 },
};

class SleepOrStopTest : public testing::TestWithParam<SleepCase> {
protected:
    void SetUp() override { OpenSystemTimer(); }
    void TearDown() override { CloseSystemTimer(); }
};

DWORD WINAPI SignalAfter50Ms(LPVOID hStop)
{
    ::Sleep(50);
    ::SetEvent(static_cast<HANDLE>(hStop));
    return 0;
}

}  // namespace

TEST_P(SleepOrStopTest, EndsWhenAskedOrAtTheStop)
{
    const SleepCase& c = GetParam();
    HANDLE hStop = ::CreateEventW(nullptr, TRUE, c.stop == StopAt::Before, nullptr);
    HANDLE hSignaller = c.stop == StopAt::During
        ? ::CreateThread(nullptr, 0, &SignalAfter50Ms, hStop, 0, nullptr) : nullptr;
    LONGLONG startUs = QueryMicroseconds();
    EXPECT_EQ(SleepOrStop(c.askedUs, hStop), c.slept);
    LONGLONG tookUs = QueryMicroseconds() - startUs;
    EXPECT_GE(tookUs, c.leastUs);
    EXPECT_LE(tookUs, c.mostUs);
    if (hSignaller != nullptr) {
        ::WaitForSingleObject(hSignaller, INFINITE);
        ::CloseHandle(hSignaller);
    }
    ::CloseHandle(hStop);
}

INSTANTIATE_TEST_SUITE_P(Each, SleepOrStopTest, testing::ValuesIn(kSleepCases),
                         [](const testing::TestParamInfo<SleepCase>& info) { return info.param.name; });

namespace {

struct Call {
    ULONG version, controlMask, stateMask;
    DWORD size;
};

struct FakeSystem {
    ULONG rejectedFlags;  // a call naming any of them fails with ERROR_INVALID_PARAMETER
    std::vector<Call> calls;
};
FakeSystem g_fake;

BOOL WINAPI FakeSetProcessInformation(HANDLE hProcess, PROCESS_INFORMATION_CLASS informationClass,
                                      LPVOID pInformation, DWORD dwSize)
{
    EXPECT_EQ(hProcess, ::GetCurrentProcess());
    EXPECT_EQ(informationClass, ProcessPowerThrottling);
    const PROCESS_POWER_THROTTLING_STATE* state = static_cast<const PROCESS_POWER_THROTTLING_STATE*>(pInformation);
    bool accepted = (state->ControlMask & g_fake.rejectedFlags) == 0;
    g_fake.calls.push_back({ state->Version, state->ControlMask, state->StateMask, dwSize });
    if (!accepted)
        ::SetLastError(ERROR_INVALID_PARAMETER);
    return accepted;
}

struct OptOutCase {
    const char* name;
    ULONG rejectedFlags;
};

void PrintTo(const OptOutCase& c, std::ostream* os) { *os << c.name; }

const ULONG kSpeed = PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
const ULONG kTimer = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;

const OptOutCase kOptOutCases[] = {
    { "Windows11TakesBoth", 0 },
    { "OlderWindowsRejectTheTimersFlag", kTimer },
    { "ASystemThatRejectsBoth", kSpeed | kTimer },
};

class OptOut : public testing::TestWithParam<OptOutCase> {};

}  // namespace

// A call that names a flag the system does not know fails whole: each flag has
// a call of its own, the one every throttling Windows knows first.
TEST_P(OptOut, AsksForEachOptOutInACallOfItsOwn)
{
    const OptOutCase& c = GetParam();
    g_fake = FakeSystem{ c.rejectedFlags, {} };
    OptOutOfPowerThrottling(&FakeSetProcessInformation);
    ASSERT_EQ(g_fake.calls.size(), 2u);
    const ULONG kOrder[] = { kSpeed, kTimer };
    for (size_t i = 0; i < 2; ++i) {
        const Call& call = g_fake.calls[i];
        EXPECT_EQ(call.controlMask, kOrder[i]) << "call " << i;
        EXPECT_EQ(call.stateMask, 0u) << "call " << i << " turned throttling on";
        EXPECT_EQ(call.version, static_cast<ULONG>(PROCESS_POWER_THROTTLING_CURRENT_VERSION));
        EXPECT_EQ(call.size, sizeof(PROCESS_POWER_THROTTLING_STATE));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, OptOut, testing::ValuesIn(kOptOutCases),
                         [](const testing::TestParamInfo<OptOutCase>& info) { return info.param.name; });
