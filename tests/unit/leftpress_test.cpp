// The press thread on a clock of its own: when presses start and end, and
// what stopping does to a press in progress.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../../press/leftpress.h"

namespace {

// A virtual clock in microseconds: waiting moves it on at once, except for a
// deadline at or past g_blockFrom, where the wait lasts until stopped.
std::mutex g_mutex;
std::mutex g_gate;  // held by a test to keep the clock still while it queues
LONGLONG g_nowUs;
LONGLONG g_blockFrom;
LONGLONG g_stopFrom;  // a wait for a deadline at or past it is stopped in its last stretch, which it finishes
std::vector<std::string> g_log;

LONGLONG FakeNow()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_nowUs;
}

void Log(const char* what)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.push_back(std::string(what) + "@" + std::to_string(g_nowUs / 1000));
}
void FakeDown() { Log("down"); }
void FakeUp() { Log("up"); }

BOOL FakeWaitUntil(LONGLONG deadline, HANDLE hStop)
{
    { std::lock_guard<std::mutex> gate(g_gate); }
    if (deadline >= g_stopFrom)
        ::SetEvent(hStop);
    if (deadline >= g_blockFrom) {
        Log("holding");
        ::WaitForSingleObject(hStop, INFINITE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    if (deadline > g_nowUs)
        g_nowUs = deadline;
    return TRUE;
}

const CLeftButtonPresser::Operations kFakeOperations = { &FakeDown, &FakeUp, &FakeNow, &FakeWaitUntil, nullptr };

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

class LeftPress : public testing::Test {
protected:
    void SetUp() override
    {
        // Also the first lock of each mutex, taken before any press thread
        // exists: winpthreads sets a mutex up on its first lock, which can fail
        // when two threads do it at once.
        { std::lock_guard<std::mutex> gate(g_gate); }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_nowUs = 1000000;
        g_blockFrom = LLONG_MAX;
        g_stopFrom = LLONG_MAX;
        g_log.clear();
    }
};

using Log_ = std::vector<std::string>;

}  // namespace

TEST_F(LeftPress, StartsAfterTheSettlePauseAndHoldsForItsTime)
{
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(250);
    EXPECT_EQ(WaitForLog(2), (Log_{ "down@1030", "up@1280" }));
}

TEST_F(LeftPress, PressesAskedForDuringAHoldFollowInOrder)
{
    CLeftButtonPresser presser(kFakeOperations);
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

TEST_F(LeftPress, StoppingDuringAHoldReleasesTheButtonAndDropsTheRest)
{
    g_blockFrom = 1030000 + 1;  // the first hold's end is never reached
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(5000);
    presser.Queue(10);
    ASSERT_EQ(WaitForLog(2), (Log_{ "down@1030", "holding@1030" }));
    presser.Stop();
    EXPECT_EQ(WaitForLog(3), (Log_{ "down@1030", "holding@1030", "up@1030" }));
    presser.Queue(10);  // nothing runs once stopped
    ::Sleep(50);
    EXPECT_EQ(WaitForLog(3).size(), 3u);
}

TEST_F(LeftPress, AStopAtTheVeryEndOfAHoldLetsItEndOnTime)
{
    g_stopFrom = 1030000 + 1;  // the hold's end
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(250);
    presser.Queue(10);
    EXPECT_EQ(WaitForLog(2), (Log_{ "down@1030", "up@1280" }));
    ::Sleep(50);
    EXPECT_EQ(WaitForLog(2).size(), 2u);
}

TEST_F(LeftPress, AStopAtTheVeryEndOfTheSettlePauseStartsNoPress)
{
    g_stopFrom = 1030000;  // the settle pause's end
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(250);
    ::Sleep(100);
    EXPECT_TRUE(WaitForLog(0).empty());
}

TEST_F(LeftPress, StoppingWithNothingHeldPressesNothing)
{
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Stop();
    EXPECT_TRUE(WaitForLog(0).empty());
}

TEST_F(LeftPress, ACancelDuringAHoldReleasesAtOnceDropsTheRestAndLaterPressesRun)
{
    g_blockFrom = 1030000 + 1;  // the first hold's end is never reached
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(5000);
    presser.Queue(10);
    presser.Queue(10);
    ASSERT_EQ(WaitForLog(2), (Log_{ "down@1030", "holding@1030" }));
    presser.Cancel();
    EXPECT_EQ(WaitForLog(3), (Log_{ "down@1030", "holding@1030", "up@1030" }));
    ::Sleep(50);
    EXPECT_EQ(WaitForLog(3).size(), 3u) << "a dropped press ran";
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_blockFrom = LLONG_MAX;
    }
    presser.Queue(20);
    EXPECT_EQ(WaitForLog(5), (Log_{ "down@1030", "holding@1030", "up@1030", "down@1060", "up@1080" }));
}

TEST_F(LeftPress, ACancelInTheSettlePauseStartsNoPress)
{
    g_blockFrom = 1030000;  // the settle pause's end is never reached
    CLeftButtonPresser presser(kFakeOperations);
    presser.Start();
    presser.Queue(250);
    ASSERT_EQ(WaitForLog(1), (Log_{ "holding@1000" }));
    presser.Cancel();
    ::Sleep(50);
    EXPECT_EQ(WaitForLog(1), (Log_{ "holding@1000" }));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_blockFrom = LLONG_MAX;
    }
    presser.Queue(0);
    EXPECT_EQ(WaitForLog(3), (Log_{ "holding@1000", "down@1030", "up@1030" }));
}
