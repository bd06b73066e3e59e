// The opt-out of power throttling, on fakes of the system's call as the
// Windows versions that have it answer it.
#include <gtest/gtest.h>

#include "../../press/powerthrottling.h"

namespace {

const ULONG kSpeed = PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
const ULONG kTimer = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;

// A system that knows some of the flags: a call that names one it does not
// know fails whole, and changes nothing.
struct FakeSystem {
    ULONG knownFlags;
    ULONG optedOut;   // throttling switched off for these
    ULONG optedIn;    // and on for these
};
FakeSystem g_system;

BOOL WINAPI FakeSetProcessInformation(HANDLE hProcess, PROCESS_INFORMATION_CLASS informationClass,
                                      LPVOID pInformation, DWORD dwSize)
{
    const PROCESS_POWER_THROTTLING_STATE* state = static_cast<const PROCESS_POWER_THROTTLING_STATE*>(pInformation);
    if (hProcess != ::GetCurrentProcess() || informationClass != ProcessPowerThrottling
        || dwSize != sizeof(PROCESS_POWER_THROTTLING_STATE) || state->Version != PROCESS_POWER_THROTTLING_CURRENT_VERSION
        || (state->ControlMask & ~g_system.knownFlags) != 0 || (state->StateMask & ~state->ControlMask) != 0) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    g_system.optedIn |= state->StateMask;
    g_system.optedOut = (g_system.optedOut | state->ControlMask) & ~state->StateMask;
    return TRUE;
}

struct OptOutCase {
    const char* name;
    ULONG knownFlags;
    ULONG optedOut;
};

void PrintTo(const OptOutCase& c, std::ostream* os) { *os << c.name; }

const OptOutCase kOptOutCases[] = {
    { "Windows11LeavesBoth", kSpeed | kTimer, kSpeed | kTimer },
    // Windows 10 knows the quality of service alone: that opt-out still counts.
    { "Windows10LeavesTheQualityOfService", kSpeed, kSpeed },
    { "ASystemThatKnowsNeither", 0, 0 },
};

class OptOut : public testing::TestWithParam<OptOutCase> {};

}  // namespace

TEST_P(OptOut, LeavesEveryThrottlingTheSystemKnows)
{
    const OptOutCase& c = GetParam();
    g_system = FakeSystem{ c.knownFlags, 0, 0 };
    OptOutOfPowerThrottling(&FakeSetProcessInformation);
    EXPECT_EQ(g_system.optedOut, c.optedOut);
    EXPECT_EQ(g_system.optedIn, 0u);
}

INSTANTIATE_TEST_SUITE_P(Each, OptOut, testing::ValuesIn(kOptOutCases),
                         [](const testing::TestParamInfo<OptOutCase>& info) { return info.param.name; });
