// The place of the hook's last event, which the hook's callback and its watch
// both write while the watch reads it: through the very accessor that they use.
#include <gtest/gtest.h>

#include <atomic>

#include <limits.h>

#include "../../press/mousehook.h"

namespace {

struct Place {
    const char* name;
    POINT pt;
};

void PrintTo(const Place& c, std::ostream* os) { *os << c.name; }

// Each coordinate whole, whatever the sign of the other.
const Place kPlaces[] = {
    { "Origin", { 0, 0 } },
    { "OnThePrimaryMonitor", { 600, 500 } },
    { "MinusOne", { -1, -1 } },
    { "LeftOfThePrimary", { -1280, 20 } },
    { "AboveThePrimary", { 20, -1280 } },
    { "LowestXHighestY", { INT_MIN, INT_MAX } },
    { "HighestXLowestY", { INT_MAX, INT_MIN } },
};

class SharedPointPlace : public testing::TestWithParam<Place> {};

// Two threads that write points which differ in both coordinates, and one
// that reads them back as the watch does.
struct Race {
    CSharedPoint point;
    std::atomic<LONG> lWriting;  // writers under way
    std::atomic<LONG> lDone;
};

const POINT kWrittenA = { 100, -200 };
const POINT kWrittenB = { -300, 400 };

DWORD WINAPI WriteA(LPVOID p)
{
    Race* race = static_cast<Race*>(p);
    race->lWriting.fetch_add(1);
    while (race->lDone == 0)
        race->point.Store(kWrittenA);
    return 0;
}

DWORD WINAPI WriteB(LPVOID p)
{
    Race* race = static_cast<Race*>(p);
    race->lWriting.fetch_add(1);
    while (race->lDone == 0)
        race->point.Store(kWrittenB);
    return 0;
}

}  // namespace

TEST_P(SharedPointPlace, ReadsBackAsWritten)
{
    const POINT written = GetParam().pt;
    CSharedPoint point;
    point.Store({ 7, 7 });
    point.Store(written);
    POINT pt = point.Load();
    EXPECT_EQ(pt.x, written.x);
    EXPECT_EQ(pt.y, written.y);
}

INSTANTIATE_TEST_SUITE_P(Each, SharedPointPlace, testing::ValuesIn(kPlaces),
                         [](const testing::TestParamInfo<Place>& info) { return info.param.name; });

// Every reading is one of the points written, never the x of one with the y
// of the other: a point is written and read as one.
TEST(SharedPoint, IsNeverReadHalfWritten)
{
    Race race;
    race.point.Store(kWrittenA);
    race.lWriting = 0;
    race.lDone = 0;
    HANDLE writers[] = { ::CreateThread(nullptr, 0, &WriteA, &race, 0, nullptr),
                         ::CreateThread(nullptr, 0, &WriteB, &race, 0, nullptr) };
    ASSERT_NE(writers[0], nullptr);
    ASSERT_NE(writers[1], nullptr);
    while (race.lWriting < 2)
        ::SwitchToThread();
    int nHalfWritten = 0;
    POINT ptMixed = {};
    for (int i = 0; i < 2000000; ++i) {
        POINT pt = race.point.Load();
        bool bA = pt.x == kWrittenA.x && pt.y == kWrittenA.y;
        bool bB = pt.x == kWrittenB.x && pt.y == kWrittenB.y;
        if (!bA && !bB) {
            ++nHalfWritten;
            ptMixed = pt;
        }
    }
    race.lDone = 1;
    ::WaitForMultipleObjects(2, writers, TRUE, INFINITE);
    ::CloseHandle(writers[0]);
    ::CloseHandle(writers[1]);
    EXPECT_EQ(nHalfWritten, 0) << "read (" << ptMixed.x << ", " << ptMixed.y << ") among others";
}
