// The press thread on a clock of its own: when presses start and end, and
// what a cancel or the stop does wherever it lands in a press.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "../../base/ownedhandle.h"
#include "../../press/presser.h"
#include "../importswap.h"

namespace {

enum class Interrupt { Cancel, Stop };
enum class Where {
    SettleSleep,  // while the settle pause sleeps: the wait sees it
    SettleSpin,   // in the settle pause's last stretch, which does not look
    AtTheDown,    // after the press is claimed, as the button-down is about to go out
    HoldSleep,
    HoldSpin,
};

// A virtual clock in microseconds: waiting moves it on at once, except for a
// deadline at or past g_blockFrom, where the wait lasts until interrupted.
std::mutex g_mutex;
std::mutex g_gate;  // held by a test to keep the clock still while it queues
LONGLONG g_nowUs;
LONGLONG g_blockFrom;
std::vector<std::string> g_log;

// Where the interrupt lands, once: a wait for this deadline, or the first look
// at the clock at or past it.
struct Trigger {
    bool armed;
    Where where;
    LONGLONG atUs;
    Interrupt interrupt;
    CButtonPresser* presser;
};
Trigger g_trigger;

void Log(const std::string& what)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.push_back(what + "@" + std::to_string(g_nowUs / 1000));
}

DWORD WINAPI InterruptThread(LPVOID)
{
    if (g_trigger.interrupt == Interrupt::Cancel)
        g_trigger.presser->Cancel();
    else
        g_trigger.presser->Stop();
    Log("interrupted");
    return 0;
}

// From another thread, as the dialog's would; returns once the interrupt is
// signalled or, where the presser makes it wait, after a while.
void InterruptNow(HANDLE hInterrupt)
{
    g_trigger.armed = false;
    HANDLE hThread = ::CreateThread(nullptr, 0, &InterruptThread, nullptr, 0, nullptr);
    const HANDLE handles[] = { hThread, hInterrupt };
    ::WaitForMultipleObjects(hInterrupt != nullptr ? 2 : 1, handles, FALSE, 100);
    ::CloseHandle(hThread);
}

LONGLONG FakeNow()
{
    LONGLONG nowUs;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        nowUs = g_nowUs;
    }
    if (g_trigger.armed && g_trigger.where == Where::AtTheDown && nowUs >= g_trigger.atUs)
        InterruptNow(nullptr);  // nothing to watch: it waits its while
    return nowUs;
}

// The buttons' setting as the fake system has it now, and the button events
// sent, by their flags.
bool g_swapped;
std::vector<DWORD> g_sentFlags;
// Flips the setting as soon as a button-down has gone out, as a user might
// during the hold.
bool g_swapAfterEveryDown;
// Where set, a button-down sets the first and returns once the second is:
// the system's call returns only once every low-level hook has seen the event.
HANDLE g_hDownOnItsWay;
HANDLE g_hDownMayReturn;

BOOL FakeButtonsSwapped() { return g_swapped; }

void FakeSendButton(DWORD flags)
{
    bool down = (flags & (MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_RIGHTDOWN)) != 0;
    if (down && g_hDownMayReturn != nullptr) {
        ::SetEvent(g_hDownOnItsWay);
        ::WaitForSingleObject(g_hDownMayReturn, INFINITE);
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_sentFlags.push_back(flags);
        if (down && g_swapAfterEveryDown)
            g_swapped = !g_swapped;
    }
    Log(down ? "down" : "up");
}

BOOL FakeWaitUntil(LONGLONG deadline, HANDLE hInterrupt)
{
    { std::lock_guard<std::mutex> gate(g_gate); }
    if (g_trigger.armed && g_trigger.where != Where::AtTheDown && g_trigger.atUs == deadline) {
        InterruptNow(hInterrupt);
        if (g_trigger.where == Where::SettleSleep || g_trigger.where == Where::HoldSleep)
            return FALSE;
    } else if (deadline >= g_blockFrom) {
        Log("holding");
        ::WaitForSingleObject(hInterrupt, INFINITE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (deadline > g_nowUs)
        g_nowUs = deadline;
    return TRUE;
}

// Whether a press thread has run since the test began: it prepares itself first.
bool g_threadRan;
void FakePrepareThread(HANDLE) { g_threadRan = true; }

const CButtonPresser::Operations kFakeOperations = { &FakeSendButton, &FakeButtonsSwapped, &FakeNow, &FakeWaitUntil,
                                                     &FakePrepareThread };

std::vector<std::string> WaitForLog(size_t entries)
{
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (g_log.size() >= entries)
                return g_log;
        }
        ::Sleep(5);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_log;
}

bool WaitUntilLogged(const std::string& prefix)
{
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            if (std::any_of(g_log.begin(), g_log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }))
                return true;
        }
        ::Sleep(5);
    }
    return false;
}

class PrimaryPressTest {
protected:
    void Reset()
    {
        // Also the first lock of each mutex, taken before any press thread
        // exists: winpthreads sets a mutex up on its first lock, which can fail
        // when two threads do it at once.
        { std::lock_guard<std::mutex> gate(g_gate); }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_nowUs = 1000000;
        g_blockFrom = LLONG_MAX;
        g_log.clear();
        g_trigger = Trigger{};
        g_swapped = false;
        g_sentFlags.clear();
        g_swapAfterEveryDown = false;
        g_hDownOnItsWay = nullptr;
        g_hDownMayReturn = nullptr;
        g_threadRan = false;
    }
};

class PrimaryPress : public testing::Test, protected PrimaryPressTest {
protected:
    void SetUp() override { Reset(); }
};

using Log_ = std::vector<std::string>;

}  // namespace

TEST_F(PrimaryPress, StartsAfterTheSettlePauseAndHoldsForItsTime)
{
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(250);
    EXPECT_EQ(WaitForLog(2), (Log_{ "down@1030", "up@1280" }));
}

TEST_F(PrimaryPress, PressesAskedForDuringAHoldFollowInOrder)
{
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    // All three are asked for at the same moment; none overlaps another.
    {
        std::lock_guard<std::mutex> gate(g_gate);
        presser.Queue(100);
        presser.Queue(0);
        presser.Queue(40);
    }
    EXPECT_EQ(WaitForLog(6), (Log_{ "down@1030", "up@1130", "down@1130", "up@1130", "down@1130", "up@1170" }));
}

// The dialog stops its input as it ends and starts it as it begins: a presser
// stopped and started again presses as a new one does.
TEST_F(PrimaryPress, StartedAgainAfterAStopPressesAsBefore)
{
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Stop();
    presser.Start();
    presser.Queue(250);
    EXPECT_EQ(WaitForLog(2), (Log_{ "down@1030", "up@1280" }));
    presser.Stop();
    presser.Start();
    presser.Queue(40);
    EXPECT_EQ(WaitForLog(4), (Log_{ "down@1030", "up@1280", "down@1310", "up@1350" }));
}

TEST_F(PrimaryPress, StoppingWithNothingHeldPressesNothing)
{
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Stop();
    EXPECT_TRUE(WaitForLog(0).empty());
}

namespace {

struct InterruptCase {
    const char* name;
    Interrupt interrupt;
    Where where;
    // What the press of 250 ms does, the "interrupted" entry left out; the
    // press of 10 ms queued behind it never runs.
    Log_ pressed;
    // A press of 20 ms asked for once the interrupt has returned: after a
    // cancel it runs, from the clock's time then; after the stop it never does.
    Log_ later;
    // The press was claimed before the interrupt: its button-down may go out
    // after the interrupt has returned, which waits for no call of the system.
    bool claimedBefore = false;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

const InterruptCase kInterruptCases[] = {
    { "CancelInTheSettleSleep", Interrupt::Cancel, Where::SettleSleep, {}, { "down@1030", "up@1050" } },
    { "CancelInTheSettleSpin", Interrupt::Cancel, Where::SettleSpin, {}, { "down@1060", "up@1080" } },
    { "CancelAtTheDown", Interrupt::Cancel, Where::AtTheDown, { "down@1030", "holding@1030", "up@1030" },
      { "down@1060", "up@1080" }, true },
    { "CancelInTheHoldSleep", Interrupt::Cancel, Where::HoldSleep, { "down@1030", "up@1030" },
      { "down@1060", "up@1080" } },
    { "CancelInTheHoldSpin", Interrupt::Cancel, Where::HoldSpin, { "down@1030", "up@1280" },
      { "down@1310", "up@1330" } },
    { "StopInTheSettleSleep", Interrupt::Stop, Where::SettleSleep, {}, {} },
    { "StopInTheSettleSpin", Interrupt::Stop, Where::SettleSpin, {}, {} },
    { "StopAtTheDown", Interrupt::Stop, Where::AtTheDown, { "down@1030", "holding@1030", "up@1030" }, {}, true },
    { "StopInTheHoldSleep", Interrupt::Stop, Where::HoldSleep, { "down@1030", "up@1030" }, {} },
    { "StopInTheHoldSpin", Interrupt::Stop, Where::HoldSpin, { "down@1030", "up@1280" }, {} },
};

class Interrupted : public testing::TestWithParam<InterruptCase>, protected PrimaryPressTest {
protected:
    void SetUp() override { Reset(); }
};

Log_ Without(Log_ log, const std::string& prefix)
{
    log.erase(std::remove_if(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }),
              log.end());
    return log;
}

}  // namespace

TEST_P(Interrupted, NoPressBeginsAfterItAndAHeldOneEndsAtOnce)
{
    const InterruptCase& c = GetParam();
    CButtonPresser presser(kFakeOperations);
    bool bSettle = c.where == Where::SettleSleep || c.where == Where::SettleSpin || c.where == Where::AtTheDown;
    g_trigger = Trigger{ true, c.where, bSettle ? 1030000 : 1280000, c.interrupt, &presser };
    if (c.where == Where::AtTheDown)
        g_blockFrom = 1030000 + 1;  // the hold lasts until interrupted
    presser.Start();
    {
        std::lock_guard<std::mutex> gate(g_gate);
        presser.Queue(250);
        presser.Queue(10);
    }
    ASSERT_TRUE(WaitUntilLogged("interrupted"));
    Log_ log = WaitForLog(c.pressed.size() + 1);
    EXPECT_EQ(Without(log, "interrupted"), c.pressed);
    // Whatever began, began before the interrupt returned, or had been
    // claimed before it.
    auto interrupted = std::find_if(log.begin(), log.end(),
                                    [](const std::string& e) { return e.rfind("interrupted", 0) == 0; });
    if (!c.claimedBefore) {
        EXPECT_TRUE(std::none_of(interrupted, log.end(), [](const std::string& e) { return e.rfind("down", 0) == 0; }))
            << testing::PrintToString(log);
    }

    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_blockFrom = LLONG_MAX;
    }
    presser.Queue(20);
    Log_ expected = c.pressed;
    expected.insert(expected.end(), c.later.begin(), c.later.end());
    if (c.later.empty())
        ::Sleep(100);
    EXPECT_EQ(Without(WaitForLog(expected.size() + 1), "interrupted"), expected);
    presser.Stop();
}

INSTANTIATE_TEST_SUITE_P(Each, Interrupted, testing::ValuesIn(kInterruptCases),
                         [](const testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

namespace {

// The press holds the primary button: the left one, or the right one where
// the user has swapped them, which is what MOUSEEVENTF_LEFTDOWN would name.
struct SwapCase {
    const char* name;
    bool swappedAtTheFirstDown;
    bool swapAfterEveryDown;  // the user changes the setting during each hold
    std::vector<DWORD> sent;  // two presses, one after the other
};

void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

const DWORD kLeftDown = MOUSEEVENTF_LEFTDOWN, kLeftUp = MOUSEEVENTF_LEFTUP;
const DWORD kRightDown = MOUSEEVENTF_RIGHTDOWN, kRightUp = MOUSEEVENTF_RIGHTUP;

const SwapCase kSwapCases[] = {
    { "NotSwapped", false, false, { kLeftDown, kLeftUp, kLeftDown, kLeftUp } },
    { "Swapped", true, false, { kRightDown, kRightUp, kRightDown, kRightUp } },
    // Each up lets go of the button that went down; the next down reads the
    // setting anew.
    { "SwappedDuringTheFirstHold", false, true, { kLeftDown, kLeftUp, kRightDown, kRightUp } },
    { "SwappedBackDuringTheFirstHold", true, true, { kRightDown, kRightUp, kLeftDown, kLeftUp } },
};

class PrimaryButton : public testing::TestWithParam<SwapCase>, protected PrimaryPressTest {
protected:
    void SetUp() override { Reset(); }
};

}  // namespace

TEST_P(PrimaryButton, EachPressHoldsThePrimaryButtonOfItsDownAndLetsGoOfThatOne)
{
    const SwapCase& c = GetParam();
    g_swapped = c.swappedAtTheFirstDown;
    g_swapAfterEveryDown = c.swapAfterEveryDown;
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    {
        std::lock_guard<std::mutex> gate(g_gate);
        presser.Queue(100);
        presser.Queue(40);
    }
    EXPECT_EQ(WaitForLog(4), (Log_{ "down@1030", "up@1130", "down@1130", "up@1170" }));
    presser.Stop();
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(g_sentFlags, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Each, PrimaryButton, testing::ValuesIn(kSwapCases),
                         [](const testing::TestParamInfo<SwapCase>& info) { return info.param.name; });

// The button-down returns only once every low-level hook of the desktop has
// seen it, each up to its time-out: a reset on the dialog's thread meanwhile
// returns without waiting for it, and the button goes up once the down is out.
TEST_F(PrimaryPress, ACancelReturnsWhileTheButtonDownIsOnItsWay)
{
    COwnedHandle downOnItsWay(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    COwnedHandle downMayReturn(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_hDownOnItsWay = downOnItsWay.Get();
    g_hDownMayReturn = downMayReturn.Get();
    g_blockFrom = 1030000 + 1;  // the hold lasts until interrupted
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(250);
    ASSERT_EQ(::WaitForSingleObject(downOnItsWay.Get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    g_trigger.interrupt = Interrupt::Cancel;
    g_trigger.presser = &presser;
    COwnedHandle canceller(::CreateThread(nullptr, 0, &InterruptThread, nullptr, 0, nullptr));
    // The down returns only once the cancel has: a cancel that waits for it
    // never returns here.
    DWORD dwWait = ::WaitForSingleObject(canceller.Get(), 10000);
    ::SetEvent(downMayReturn.Get());
    ::WaitForSingleObject(canceller.Get(), INFINITE);
    EXPECT_EQ(dwWait, static_cast<DWORD>(WAIT_OBJECT_0)) << "the cancel waited for the button-down to return";
    EXPECT_EQ(WaitForLog(4), (Log_{ "interrupted@1030", "down@1030", "holding@1030", "up@1030" }));
    presser.Stop();
}

namespace {

// The presser's two events, the first or the second refused by the system.
int g_eventsToRefuse;  // the number of the call refused, counted from 1
int g_eventsAsked;
HANDLE WINAPI CreateEventRefusingOne(LPSECURITY_ATTRIBUTES a, BOOL bManual, BOOL bInitial, LPCWSTR pszName)
{
    if (++g_eventsAsked == g_eventsToRefuse) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return ::CreateEventExW(a, pszName, (bManual ? CREATE_EVENT_MANUAL_RESET : 0) | (bInitial ? CREATE_EVENT_INITIAL_SET : 0),
                            EVENT_ALL_ACCESS);
}

struct NoEventCase {
    const char* name;
    int refused;
};

void PrintTo(const NoEventCase& c, std::ostream* os) { *os << c.name; }

const NoEventCase kNoEventCases[] = {
    { "NoEventForTheWork", 1 },
    { "NoEventForTheInterrupt", 2 },
};

class WithoutEvents : public testing::TestWithParam<NoEventCase>, protected PrimaryPressTest {
protected:
    void SetUp() override { Reset(); }
};

}  // namespace

// A press thread without its events would find every wait failing at once and
// spin on a processor at time-critical priority: none starts, and asking for
// presses, cancelling and stopping do nothing.
TEST_P(WithoutEvents, NoPressThreadStarts)
{
    g_eventsToRefuse = GetParam().refused;
    g_eventsAsked = 0;
    ImportSwap swap("CreateEventW", reinterpret_cast<void*>(&CreateEventRefusingOne));
    ASSERT_TRUE(swap.Swapped()) << "CreateEventW is not among the imports";
    CButtonPresser presser(kFakeOperations);
    ASSERT_EQ(g_eventsAsked, 2);
    EXPECT_FALSE(presser.Start());
    presser.Queue(10);
    presser.Cancel();
    presser.Stop();  // returns once a thread that ran has ended
    EXPECT_FALSE(g_threadRan) << "a press thread ran without its events";
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_TRUE(g_sentFlags.empty());
}

INSTANTIATE_TEST_SUITE_P(Each, WithoutEvents, testing::ValuesIn(kNoEventCases),
                         [](const testing::TestParamInfo<NoEventCase>& info) { return info.param.name; });

namespace {

// A process about to end lets go of the button that its press holds down.
struct LetGoCase {
    const char* name;
    bool held;
    bool swapped;
    std::vector<DWORD> sent;  // up to the end of the press
};

void PrintTo(const LetGoCase& c, std::ostream* os) { *os << c.name; }

const LetGoCase kLetGoCases[] = {
    { "NothingHeld", false, false, {} },
    { "TheLeftButtonHeld", true, false, { kLeftDown, kLeftUp } },
    { "TheRightButtonHeldWhereSwapped", true, true, { kRightDown, kRightUp } },
};

class LetGo : public testing::TestWithParam<LetGoCase>, protected PrimaryPressTest {
protected:
    void SetUp() override { Reset(); }
};

}  // namespace

// Once, whatever the press thread does after: its own up does not follow.
TEST_P(LetGo, SendsTheUpForTheButtonHeldOnce)
{
    const LetGoCase& c = GetParam();
    g_swapped = c.swapped;
    g_blockFrom = 1030000 + 1;  // the hold lasts until interrupted
    CButtonPresser presser(kFakeOperations);
    presser.Start();
    if (c.held) {
        presser.Queue(250);
        ASSERT_TRUE(WaitUntilLogged("holding"));
    }
    presser.LetGoOfTheHeldButton();
    presser.LetGoOfTheHeldButton();
    presser.Stop();
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(g_sentFlags, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Each, LetGo, testing::ValuesIn(kLetGoCases),
                         [](const testing::TestParamInfo<LetGoCase>& info) { return info.param.name; });
