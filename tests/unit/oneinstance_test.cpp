// Telling the running copy's window among the desktop's windows, on a fake
// desktop whose windows can go while they are listed, and whose place a start
// takes.
#include <gtest/gtest.h>

#include <vector>

#include "../../start/oneinstance.h"

namespace {

struct FakeWindow {
    DWORD processId;  // 0: destroyed by the time it is asked about
    INT_PTR mark;     // the value of the dialog's mark, 0 for none
};

std::vector<FakeWindow> g_windows;

HWND HandleOf(size_t index) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + index * 4)); }

const FakeWindow* WindowOf(HWND hWnd)
{
    size_t index = (reinterpret_cast<INT_PTR>(hWnd) - 0x1000) / 4;
    return index < g_windows.size() ? &g_windows[index] : nullptr;
}

BOOL WINAPI FakeEnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    for (size_t i = 0; i < g_windows.size(); ++i)
        if (!lpEnumFunc(HandleOf(i), lParam))
            break;
    return TRUE;
}

// As the system answers for a window that has gone: 0, and the id left alone.
DWORD WINAPI FakeGetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    const FakeWindow* window = WindowOf(hWnd);
    if (window == nullptr || window->processId == 0)
        return 0;
    *lpdwProcessId = window->processId;
    return 7;
}

HANDLE WINAPI FakeGetProp(HWND hWnd, LPCWSTR lpString)
{
    const FakeWindow* window = WindowOf(hWnd);
    if (window == nullptr || window->processId == 0 || wcscmp(lpString, kRunningCopyMark) != 0)
        return nullptr;
    return reinterpret_cast<HANDLE>(window->mark);
}

const DWORD kThisProcess = 1100;

DWORD WINAPI FakeGetCurrentProcessId() { return kThisProcess; }

// No process's rights can be read: no place is taken.
BOOL FakeRightsUnknown(DWORD, BOOL*) { return FALSE; }

CStartSystem FakeSystem()
{
    CStartSystem system = {};
    system.windows = { &FakeEnumWindows, &FakeGetWindowThreadProcessId, &FakeGetProp };
    system.rights = { &FakeRightsUnknown };
    system.pfnGetCurrentProcessId = &FakeGetCurrentProcessId;
    return system;
}

const int kNone = -1;

struct FindCase {
    const char* name;
    std::vector<FakeWindow> windows;
    int found;  // the index of the running dialog, or kNone
};

void PrintTo(const FindCase& c, std::ostream* os) { *os << c.name; }

const FindCase kFindCases[] = {
    { "TheMarkedWindow", { { 1200, 1200 } }, 0 },
    { "NotThisProcesssOwn", { { kThisProcess, kThisProcess } }, kNone },
    { "NoWindowMarked", { { 1200, 0 }, { 1300, 0 } }, kNone },
    // No process and no mark: a vanished window is no running copy.
    { "AWindowGoneDuringTheSearch", { { 0, 0 } }, kNone },
    { "AMarkThatNamesAnotherProcess", { { 1200, 1300 } }, kNone },
    { "TheMarkedWindowAfterAGoneWindow", { { 0, 0 }, { 1200, 0 }, { 1300, 1300 } }, 2 },
};

class FindRunning : public testing::TestWithParam<FindCase> {};

}  // namespace

TEST_P(FindRunning, FindsOnlyAWindowOfAnotherProcessMarkedByItsOwnProcess)
{
    const FindCase& c = GetParam();
    g_windows = c.windows;
    EXPECT_EQ(FindRunningCopy(FakeSystem(), false), c.found == kNone ? nullptr : HandleOf(c.found));
    EXPECT_EQ(FindRunningCopy(FakeSystem(), true), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Each, FindRunning, testing::ValuesIn(kFindCases),
                         [](const testing::TestParamInfo<FindCase>& info) { return info.param.name; });

namespace {

// The rights of this process and of the running copy's, as the fake system
// tells them; an unknown one cannot be read.
enum class Rights { Standard, Administrator, Unknown };

const DWORD kRunningCopy = 4242;
Rights g_thisRights;
Rights g_runningRights;

BOOL FakeIsElevated(DWORD dwProcessId, BOOL* pbElevated)
{
    Rights rights = dwProcessId == kThisProcess ? g_thisRights
                    : dwProcessId == kRunningCopy          ? g_runningRights
                                                           : Rights::Unknown;
    if (rights == Rights::Unknown)
        return FALSE;
    *pbElevated = rights == Rights::Administrator;
    return TRUE;
}

const CElevationQuery kFakeRights = { &FakeIsElevated };

struct RightsCase {
    const char* name;
    Rights thisStart;
    Rights runningCopy;
    bool takesItsPlace;
};

void PrintTo(const RightsCase& c, std::ostream* os) { *os << c.name; }

const RightsCase kRightsCases[] = {
    { "BothStandard", Rights::Standard, Rights::Standard, false },
    { "BothAdministrator", Rights::Administrator, Rights::Administrator, false },
    // The copy run as administrator reaches whatever this start would.
    { "StandardBesideAdministrator", Rights::Standard, Rights::Administrator, false },
    // That copy cannot reach a game run as administrator: this start can.
    { "AdministratorBesideStandard", Rights::Administrator, Rights::Standard, true },
    { "AdministratorBesideUnknown", Rights::Administrator, Rights::Unknown, false },
    { "UnknownBesideStandard", Rights::Unknown, Rights::Standard, false },
};

class AStartBesideACopy : public testing::TestWithParam<RightsCase> {};

}  // namespace

TEST_P(AStartBesideACopy, TakesItsPlaceOnlyWhenRunAsAdministratorBesideOneWithout)
{
    const RightsCase& c = GetParam();
    g_thisRights = c.thisStart;
    g_runningRights = c.runningCopy;
    EXPECT_EQ(TakesThePlaceOf(kThisProcess, kRunningCopy, kFakeRights), c.takesItsPlace);
}

INSTANTIATE_TEST_SUITE_P(Each, AStartBesideACopy, testing::ValuesIn(kRightsCases),
                         [](const testing::TestParamInfo<RightsCase>& info) { return info.param.name; });
