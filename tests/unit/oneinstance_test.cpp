// The start's rules, and one start over the fake desktop as it stands: whom
// it hands over to, when it runs, and how long it waits.
#include <gtest/gtest.h>

#include "fakedesktop.h"

// Of any two copies that hear of each other, one and only one ends.
TEST(OneInstance, OfAnyTwoCopiesThatHearOfEachOtherOneEnds)
{
    for (bool weElevated : { false, true }) {
        for (bool theyElevated : { false, true }) {
            for (DWORD ours : { 0u, kStandingLocked }) {
                for (DWORD theirs : { 0u, kStandingLocked }) {
                    for (DWORD theirId : { 1100u, 1300u }) {
                        bool they = Outranks(theyElevated, theirs, theirId, weElevated, ours, 1200);
                        bool we = Outranks(weElevated, ours, 1200, theyElevated, theirs, theirId);
                        EXPECT_NE(they, we) << theyElevated << theirs << theirId << weElevated << ours;
                    }
                }
            }
        }
    }
}

namespace {

const DWORD kThisProcess = 1100;
const DWORD kOther = 1200;

// Another window on the desktop: of a copy of the program, which answers as
// a copy does, or of another program, which answers 0.
struct OtherWindow {
    DWORD processId;
    DWORD mark;  // 0: none
    DWORD standing;
    bool copy;
    bool hangs;
    bool gone;  // destroyed by the time the start asks about it
    fake::Answers answers = fake::Answers::Zero;  // of another program's window
};

struct Case {
    const char* name;
    std::vector<OtherWindow> windows;
    DWORD lockOwner;  // 0: free
    bool abandoned;
    bool handsOver;
    DWORD tookMs;  // at least; within 50 ms more
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const DWORD kFinished = kStandingLocked;
const DWORD kAll = kStandingLocked;

const Case kCases[] = {
    { "NothingElse", {}, 0, false, false, 0 },
    { "ACopyThatAnswers", { { kOther, kOther, kFinished, true, false, false } }, kOther, false, true, 0 },
    // A copy that hangs is what a look-alike beside a held name looks like.
    { "ACopyThatHangs", { { kOther, kOther, kFinished, true, true, false } }, kOther, false, false, kStartBoundMs },
    // Its process ended: the mutex is abandoned, and the window gone.
    { "ACopyWhoseProcessHasJustEnded", { { kOther, kOther, kFinished, true, false, true } }, 0, true, false, 0 },
    { "ALookAlikeBesideACopy",
      { { 1300, kOther, kAll, false, false, false }, { kOther, kOther, kFinished, true, false, false } }, kOther,
      false, true, 0 },
    // What holds the mutex is no copy: a start runs once its bound has passed.
    { "AMutexHeldByAnotherProgram", {}, 1300, false, false, kStartBoundMs },
    { "AMutexHeldAndAnotherProgramsWindowMarkedInItsOwnName", { { 1300, 1300, kAll, false, false, false } }, 1300,
      false, false, kStartBoundMs },
    { "AMutexHeldAndAMarkInAnotherProcesssName", { { 1300, kOther, kFinished, false, false, false } }, 1300, false,
      false, kStartBoundMs },
    // The mutex is the kernel's word: a window that claims to be a copy, whatever it answers, stops no start that
    // takes it.
    { "AFreeMutexAndAMarkThatNeverAnswers", { { 1300, 1300, kAll, false, true, false, fake::Answers::Silent } }, 0,
      false, false, 0 },
    { "AFreeMutexAndAMarkAnsweringServed", { { 1300, 1300, kAll, false, false, false, fake::Answers::Served } }, 0,
      false, false, 0 },
    { "AFreeMutexAndAMarkAnsweringNotRunning",
      { { 1300, 1300, kAll, false, false, false, fake::Answers::NotRunning } }, 0, false, false, 0 },
    { "AMutexHeldAndAMarkAnsweringNotRunning",
      { { 1300, 1300, kAll, false, false, false, fake::Answers::NotRunning } }, 1300, false, false, kStartBoundMs },
    { "AMutexHeldAndAMarkThatNeverAnswers", { { 1300, 1300, kAll, false, true, false, fake::Answers::Silent } }, 1300,
      false, false, kStartBoundMs },
};

class AStart : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(AStart, HandsOverOnlyToACopyThatAnswersAndWaitsNoLongerThanItsBound)
{
    const Case& c = GetParam();
    fake::World world;
    fake::g_world = &world;
    world.processes.reserve(c.windows.size() + 1);
    for (const OtherWindow& w : c.windows) {
        size_t index = fake::OpenWindow(w.processId);
        if (w.mark != 0) {
            world.windows[index].props[kRunningCopyMark] = fake::AsProp(w.mark);
            world.windows[index].props[kRunningCopyStanding] = fake::AsProp(w.standing);
        }
        world.windows[index].gone = w.gone;
        if (!w.copy)
            world.answersOf[w.processId] = w.answers;
        fake::Process p;
        p.processId = w.processId;
        p.quorvel = w.copy;
        p.state = w.gone ? fake::State::Ended : fake::State::Running;
        p.dialogUp = true;
        p.window = index;
        p.stalledUntilMs = w.hangs ? fake::kNever - 1 : 0;
        world.processes.push_back(p);
    }
    world.lock = { c.lockOwner, c.lockOwner != 0 ? 1 : 0, c.abandoned };
    fake::Process self;
    self.processId = kThisProcess;
    self.state = fake::State::Starting;
    self.window = fake::OpenWindow(kThisProcess);
    world.processes.push_back(self);
    world.current = &world.processes.back();

    const DWORD startedAt = world.nowMs;
    EXPECT_EQ(HandOverToRunningCopy(fake::kSystem), c.handsOver);
    DWORD tookMs = world.nowMs - startedAt;
    EXPECT_GE(tookMs, c.tookMs);
    EXPECT_LE(tookMs, c.tookMs + 50);
    const fake::Window& own = world.windows[world.current->window];
    if (c.handsOver) {
        EXPECT_TRUE(world.current->served || world.current->asked != nullptr) << "handed over to no copy";
        EXPECT_EQ(own.props.count(kRunningCopyMark), 0u);
        EXPECT_NE(world.lock.ownerId, kThisProcess);
    } else {
        auto mark = own.props.find(kRunningCopyMark);
        ASSERT_NE(mark, own.props.end());
        EXPECT_EQ(mark->second, fake::AsProp(kThisProcess));
        EXPECT_EQ(world.lock.ownerId == kThisProcess, c.lockOwner == 0);
    }
    fake::g_world = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Each, AStart, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

namespace {

// A window beside a running copy that tells it of itself, as a copy that
// begins to run does: any program can post the notice and mark its window.
struct Notice {
    const char* name;
    bool weHoldTheMutex;
    DWORD theirStanding;
    DWORD theirProcessId;
    Heard heard;
};

void PrintTo(const Notice& c, std::ostream* os) { *os << c.name; }

const Notice kNotices[] = {
    // Only one process holds the mutex: a copy that does knows what the other
    // says of itself is untrue.
    { "ACopyHoldingTheMutexAndAWindowThatClaimsIt", true, kStandingLocked, 1000, Heard::Outranks },
    { "ACopyHoldingTheMutexAndAWindowThatDoesNotClaimIt", true, 0, 1000, Heard::Outranks },
    // Neither holds it by what the copy knows: the claim and then the lower
    // process id decide, as between two copies that ran past their bound.
    { "ACopyWithoutTheMutexAndAWindowThatClaimsIt", false, kStandingLocked, 1300, Heard::Outranked },
    { "ACopyWithoutTheMutexAndAWindowOfALowerId", false, 0, 1000, Heard::Outranked },
    { "ACopyWithoutTheMutexAndAWindowOfAHigherId", false, 0, 1300, Heard::Outranks },
};

class HearingOfACopy : public testing::TestWithParam<Notice> {};

}  // namespace

TEST_P(HearingOfACopy, EndsTheCopyOnlyWhereTheOtherMayOutrankIt)
{
    const Notice& c = GetParam();
    fake::World world;
    fake::g_world = &world;
    world.processes.reserve(2);
    size_t ours = fake::OpenWindow(kThisProcess);
    world.windows[ours].props[kRunningCopyMark] = fake::AsProp(kThisProcess);
    world.windows[ours].props[kRunningCopyStanding] = fake::AsProp(c.weHoldTheMutex ? kStandingLocked : 0);
    size_t theirs = fake::OpenWindow(c.theirProcessId);
    world.windows[theirs].props[kRunningCopyMark] = fake::AsProp(c.theirProcessId);
    world.windows[theirs].props[kRunningCopyStanding] = fake::AsProp(c.theirStanding);
    world.lock = { c.weHoldTheMutex ? kThisProcess : 0, c.weHoldTheMutex ? 1 : 0, false };
    fake::Process self;
    self.processId = kThisProcess;
    self.state = fake::State::Running;
    self.window = ours;
    world.processes.push_back(self);
    world.current = &world.processes.back();
    EXPECT_EQ(HearOfCopy(fake::kSystem, fake::HandleOf(ours), fake::HandleOf(theirs)), c.heard);
    fake::g_world = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Each, HearingOfACopy, testing::ValuesIn(kNotices),
                         [](const testing::TestParamInfo<Notice>& info) { return info.param.name; });
