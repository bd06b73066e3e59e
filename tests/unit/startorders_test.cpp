// The start in every order of events: copies of the program, each the real
// start on a fiber of its own, over the fake desktop, in which every call
// into the system is a step that a seeded scheduler picks, one at a time, on
// a clock of its own. A copy can be slow or hang at any step, or in the
// opening of its dialog; the user can close a copy, whose process may end at
// once; another program can hold the mutex, for good or for a while, or
// leave windows marked as a copy's that answer 0, nothing, "not running" or
// "brought to the front", twelve of them; the clock can stand anywhere, near
// its wrap too; a new process can get the id and the window handle of one
// that has ended. Once every stall is over and the schedule settles, exactly
// one copy runs (none where the user closed them all), the one that holds the
// mutex where a copy does; more run at once only while one of them hangs
// longer than a start waits, or for a few milliseconds until copies that
// began to run at the same moment have read each other's notices; a copy that
// holds the mutex never gives way to one of its rights without it. Every start
// ends within its bound, and one that hands over is served: the copy it asked
// comes to the front, or the copy that ended it opens in its place.
#include <gtest/gtest.h>

#include <climits>

#include "fakedesktop.h"

namespace {

using fake::g_world;
using fake::kNever;
using fake::Note;
using fake::Fault;
using fake::Process;
using fake::State;

const DWORD kHangMs = 5000;  // longer than any start waits
const DWORD kQuickMs = 100;  // what a start takes where it waits for no one
const DWORD kBoundMs = kStartBoundMs + kQuickMs;
// More than a start takes: a hang at each step in turn falls in the start, or
// in the opening of the dialog.
const int kStepsOfAStart = 80;

// Slow: for up to 1.5 s, less than a start waits; a hang: longer. At a
// random step of the start, at each step in turn (the seed picks it), or in
// the opening of the dialog.
enum class Stall { None, Slow, Hang, HangAtEachStep, SlowOpening, HangOpening };

// A start of the program.
struct StartPlan {
    DWORD atMs;
    DWORD withinMs;  // starts at a random moment from atMs to atMs + withinMs
    bool elevated;
    Stall stall;
    DWORD closeAtMs = kNever;  // when the user closes this copy, if it runs
    DWORD closingMs = 0;       // how long it then takes to end: closingMs to closingUpToMs
    DWORD closingUpToMs = 0;
};

// What another program does.
enum class Neighbour {
    None,
    HoldsTheLock,            // holds the mutex for good
    HoldsTheLockForAWhile,   // lets go of it, or ends, at any moment
    LookAlike,               // a window marked as a running copy in another process's name
    MarkedWithItsOwnId,      // a window marked as a running copy, of the highest standing, in its own name
    LeftTheLockAbandoned,    // a copy ended while it held the mutex
    // Windows of another program, each marked as a running copy in its own
    // name and of the highest standing, which answer a request to the front
    // as they say, and in the same process another program's hold on the
    // mutex where the name says so.
    SilentMark,
    MarkAnsweringNotRunning,
    MarkAnsweringServed,
    TwelveMarksAnsweringZeroAndTheLockHeld,
    TwelveSilentMarks,
    MarkAnsweringZeroRankingFirst,  // of a process whose id is lower than every copy's
};

const DWORD kNeighbourProcess = 9000;
// Another program whose process id is lower than every copy's.
const DWORD kLowNeighbourProcess = 1000;

// Where the tick count stands as the schedule begins.
const DWORD kTicksAfterStart = 100000;
const DWORD kTicksBeforeTheWrap = 0xFFFFFFFF - 1500;
const DWORD kTicksAfterTheWrap = 1000;
const DWORD kTicksAfter25Days = 25 * 24 * 3600 * 1000U;

struct Scenario {
    const char* name;
    std::vector<StartPlan> starts;
    Neighbour neighbour;
    bool quick = false;  // where no start waits for a stall, for the lock nor for a place
    DWORD ticksAtStart = kTicksAfterStart;
    bool reuse = false;  // a new process gets the id and the window of one that ended
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

bool g_quick = false;

// Since when more copies than one have run with none hanging: starts that
// ran without the mutex at the same moment, until their notices are read.
DWORD g_manySinceMs = kNever;

void CheckRunningCopies()
{
    size_t running = 0;
    bool besideAHang = false;
    for (const Process& p : g_world->processes) {
        // One asked to close ends as soon as its dialog's loop reads it.
        if (p.state == State::Running && !p.closeAsked) {
            ++running;
            // One that hangs, or has just gone on and ends itself.
            besideAHang = besideAHang || (p.hung && g_world->nowMs <= p.hangEndsAtMs + kQuickMs);
        }
    }
    if (running < 2 || besideAHang)
        g_manySinceMs = kNever;
    else if (g_manySinceMs == kNever)
        g_manySinceMs = g_world->nowMs;
    else if (g_world->nowMs - g_manySinceMs > kQuickMs)
        Fault(std::to_string(running) + " copies run");
}

// Its loop reads the requests that waited for its dialog, and what the
// copies that began to run beside it told it.
void ServeTheWaiting(Process& copy)
{
    for (Process* start : copy.waiting) {
        start->served = true;
        Note("comes to the front for " + std::to_string(start->processId));
    }
    copy.waiting.clear();
    while (!copy.notices.empty() && !copy.closeAsked) {
        Process* other = copy.notices.front();
        copy.notices.erase(copy.notices.begin());
        switch (HearOfCopy(fake::kSystem, fake::HandleOf(copy.window), fake::HandleOf(other->window))) {
        case Heard::Nothing:
            break;
        case Heard::Outranked:
            Note("hears of " + std::to_string(other->processId) + ", which outranks it");
            // Holding the mutex is the kernel's word, and beats a copy's without it.
            if (g_world->lock.ownerId == copy.processId && other->elevated == copy.elevated)
                Fault("a copy that holds the mutex gave way to one of its rights without it");
            copy.closeAsked = true;
            copy.closeAskedBy = other;
            break;
        case Heard::Outranks:
            Note("hears of " + std::to_string(other->processId) + ", and tells it of itself");
            other->notices.push_back(&copy);
            fake::Wake(*other);
            break;
        }
    }
}

// Requests held by a copy that ends without its dialog's serving them go to
// the copy that it handed over to, or that asked it to close and opens its
// own dialog in front.
void PassOnTheWaiting(Process& copy, Process* to, bool servedByIt)
{
    for (Process* start : copy.waiting) {
        if (servedByIt)
            start->served = true;
        else if (to != nullptr && (to->state == State::Starting || to->state == State::Running))
            to->waiting.push_back(start);
    }
    copy.waiting.clear();
}

// A start that hands over ends: the copy it asked has served it, or must be
// one that will.
void CheckHandOver(const Process& start)
{
    const Process* copy = start.asked;
    if (start.served)
        return;
    if (copy == nullptr)
        Fault("handed over to a window that is no running copy");
    else if (copy->state == State::Closing || copy->state == State::Ended)
        Fault("handed over to a copy whose dialog has begun to end");
}

void WINAPI CopyLife(LPVOID param)
{
    Process& p = *static_cast<Process*>(param);
    if (g_world->reuse && g_world->lastEndedProcessId != 0) {
        p.processId = g_world->lastEndedProcessId;
        g_world->lastEndedProcessId = 0;
    }
    p.window = fake::OpenWindow(p.processId);
    p.state = State::Starting;
    p.startedAtMs = g_world->nowMs;
    Note(std::string("starts") + (p.elevated ? " as administrator" : ""));
    bool handedOver = HandOverToRunningCopy(fake::kSystem);
    p.decidedAtMs = g_world->nowMs;
    DWORD tookMs = p.decidedAtMs - p.startedAtMs - p.stalledMs;
    if (tookMs > (g_quick ? kQuickMs : kBoundMs))
        Fault("a start took " + std::to_string(tookMs) + " ms");
    if (handedOver) {
        Note("hands over and ends");
        p.handedOver = true;
        CheckHandOver(p);
        PassOnTheWaiting(p, p.asked, p.served);
        fake::EndProcess(p);
    } else {
        Note("runs");
        p.state = State::Running;
        p.ran = true;
        CheckRunningCopies();
        // The dialog opens: where a stall has not fallen yet, it falls here.
        if (p.steps < p.stallAtStep)
            p.stallAtStep = p.steps + 1;
        fake::Step();
        Note("shows its dialog");
        p.dialogUp = true;
        // Its loop: it goes on when it is asked to close, or when the user closes it.
        for (;;) {
            ServeTheWaiting(p);
            if (p.closeAsked || g_world->nowMs >= p.closeAtMs)
                break;
            if (!p.notices.empty())
                continue;
            p.inLoop = true;
            p.readyAtMs = p.closeAtMs;
            ::SwitchToFiber(g_world->scheduler);
            p.inLoop = false;
        }
        p.closedByUser = !p.closeAsked;
        Note(p.closedByUser ? "closes: the user closes it" : "closes");
        p.state = State::Closing;
        PassOnTheWaiting(p, p.closeAskedBy, false);
        // As the dialog begins to end: on the copy's one thread, before any
        // other request to its window is read.
        LPVOID scheduler = g_world->scheduler;
        g_world->scheduler = nullptr;
        UnmarkRunningCopy(fake::kSystem);
        g_world->scheduler = scheduler;
        // Once its input has stopped.
        fake::LetGoOfLock();
        fake::SleepFor(std::uniform_int_distribution<DWORD>(p.closingMs, std::max(p.closingMs, p.closingUpToMs))(
            g_world->random));
        fake::EndProcess(p);
        Note("has ended");
    }
    p.readyAtMs = kNever;
    ::SwitchToFiber(g_world->scheduler);
}

// Windows of another program, marked as a running copy's in its own name, of
// the highest standing, that answer as given.
void MarkInItsOwnName(int windows, fake::Answers answers)
{
    g_world->answersOf[kNeighbourProcess] = answers;
    for (int i = 0; i < windows; ++i) {
        fake::Window& w = g_world->windows[fake::OpenWindow(kNeighbourProcess)];
        w.props[kRunningCopyMark] = fake::AsProp(kNeighbourProcess);
        w.props[kRunningCopyStanding] = fake::AsProp(kStandingLocked);
    }
}

// What another program does on the desktop; when it ends or lets go, if it does.
DWORD PlaceNeighbour(Neighbour neighbour)
{
    switch (neighbour) {
    case Neighbour::HoldsTheLock:
        g_world->lock = { kNeighbourProcess, 1, false };
        return kNever;
    case Neighbour::HoldsTheLockForAWhile:
        g_world->lock = { kNeighbourProcess, 1, false };
        return g_world->nowMs + std::uniform_int_distribution<DWORD>(0, 3000)(g_world->random);
    case Neighbour::LeftTheLockAbandoned:
        g_world->lock = { 0, 0, true };
        return kNever;
    case Neighbour::LookAlike: {
        fake::Window& w = g_world->windows[fake::OpenWindow(kNeighbourProcess)];
        w.props[kRunningCopyMark] = fake::AsProp(kNeighbourProcess + 4);
        w.props[kRunningCopyStanding] = fake::AsProp(kStandingLocked);
        return kNever;
    }
    case Neighbour::MarkedWithItsOwnId:
        MarkInItsOwnName(1, fake::Answers::Zero);
        return kNever;
    case Neighbour::SilentMark:
        MarkInItsOwnName(1, fake::Answers::Silent);
        return kNever;
    case Neighbour::MarkAnsweringNotRunning:
        MarkInItsOwnName(1, fake::Answers::NotRunning);
        return kNever;
    case Neighbour::MarkAnsweringServed:
        MarkInItsOwnName(1, fake::Answers::Served);
        return kNever;
    case Neighbour::TwelveMarksAnsweringZeroAndTheLockHeld:
        MarkInItsOwnName(12, fake::Answers::Zero);
        g_world->lock = { kNeighbourProcess, 1, false };
        return kNever;
    case Neighbour::MarkAnsweringZeroRankingFirst: {
        fake::Window& w = g_world->windows[fake::OpenWindow(kLowNeighbourProcess)];
        w.props[kRunningCopyMark] = fake::AsProp(kLowNeighbourProcess);
        w.props[kRunningCopyStanding] = fake::AsProp(kStandingLocked);
        return kNever;
    }
    case Neighbour::TwelveSilentMarks:
        MarkInItsOwnName(12, fake::Answers::Silent);
        return kNever;
    default:
        return kNever;
    }
}

struct Outcome {
    std::vector<std::string> faults;
    std::vector<std::string> log;
};

Outcome RunSchedule(const Scenario& scenario, unsigned seed, LPVOID scheduler)
{
    fake::World world;
    g_manySinceMs = kNever;
    world.random.seed(seed);
    g_world = &world;
    world.scheduler = scheduler;
    g_quick = scenario.quick;
    world.nowMs = kTicksAfterStart;
    world.ticksAhead = scenario.ticksAtStart - kTicksAfterStart;
    world.reuse = scenario.reuse;

    DWORD neighbourGoesAtMs = PlaceNeighbour(scenario.neighbour);

    world.processes.reserve(scenario.starts.size());
    DWORD processId = 5000;
    for (const StartPlan& plan : scenario.starts) {
        processId += 4 * std::uniform_int_distribution<DWORD>(1, 3)(world.random);
        Process p;
        p.processId = processId;
        p.elevated = plan.elevated;
        if (plan.closeAtMs != kNever)
            p.closeAtMs = plan.closeAtMs + world.nowMs;
        p.closingMs = plan.closingMs;
        p.closingUpToMs = plan.closingUpToMs;
        p.readyAtMs = world.nowMs + plan.atMs + std::uniform_int_distribution<DWORD>(0, plan.withinMs)(world.random);
        if (plan.stall != Stall::None) {
            p.hung = plan.stall == Stall::Hang || plan.stall == Stall::HangOpening || plan.stall == Stall::HangAtEachStep;
            p.stallMs = p.hung ? kHangMs : std::uniform_int_distribution<DWORD>(200, 1500)(world.random);
            bool opening = plan.stall == Stall::SlowOpening || plan.stall == Stall::HangOpening;
            p.stallAtStep = opening ? INT_MAX : std::uniform_int_distribution<int>(1, 60)(world.random);
            if (plan.stall == Stall::HangAtEachStep)
                p.stallAtStep = 1 + static_cast<int>(seed % kStepsOfAStart);
        }
        world.processes.push_back(p);
    }
    for (Process& p : world.processes)
        p.fiber = ::CreateFiber(64 * 1024, &CopyLife, &p);

    const DWORD endMs = world.nowMs + 60000;
    for (;;) {
        if (neighbourGoesAtMs <= world.nowMs) {
            // It lets go, or ends and the system does.
            bool ends = std::uniform_int_distribution<int>(0, 1)(world.random) == 1;
            if (world.lock.ownerId == kNeighbourProcess)
                world.lock = { 0, 0, ends };
            neighbourGoesAtMs = kNever;
            Note(ends ? "the other program ends" : "the other program lets go of the mutex");
        }
        std::vector<Process*> ready;
        DWORD nextMs = neighbourGoesAtMs;
        for (Process& p : world.processes) {
            if (p.readyAtMs <= world.nowMs)
                ready.push_back(&p);
            else
                nextMs = std::min(nextMs, p.readyAtMs);
        }
        if (ready.empty()) {
            if (nextMs == kNever)
                break;
            world.nowMs = nextMs;
            continue;
        }
        if (world.nowMs > endMs) {
            Fault("the starts never settled");
            break;
        }
        world.current = ready[std::uniform_int_distribution<size_t>(0, ready.size() - 1)(world.random)];
        ::SwitchToFiber(world.current->fiber);
        world.current = nullptr;
        CheckRunningCopies();
    }

    // Settled: one copy runs, as administrator where any start was.
    size_t running = 0;
    bool anyElevated = false, runningElevated = false;
    for (Process& p : world.processes) {
        anyElevated = anyElevated || p.elevated;
        if (p.state == State::Running) {
            ++running;
            runningElevated = p.elevated;
        }
        if (p.state == State::NotStarted || p.state == State::Starting)
            Fault("a start never ended");
        if (p.handedOver && !p.served)
            Fault("a start that handed over was never served: it is lost");
    }
    // Served before the user closed the copy it asked, a start is done too.
    bool allClosed = std::all_of(world.processes.begin(), world.processes.end(),
                                 [](const Process& p) { return !p.ran || p.closedByUser; });
    if (running == 0 && !allClosed)
        Fault("no copy runs");
    if (running > 1)
        Fault(std::to_string(running) + " copies run once every stall is over");
    if (running == 1 && anyElevated && !runningElevated)
        Fault("the copy that runs is not run as administrator");
    // The kernel's word: where a copy holds the mutex, that copy is the one that runs, and later starts hand over to it.
    const Process* holder = fake::ProcessOf(world.lock.ownerId);
    if (holder != nullptr && holder->quorvel && holder->state != State::Running)
        Fault("a copy that holds the mutex does not run");

    for (Process& p : world.processes)
        ::DeleteFiber(p.fiber);
    g_world = nullptr;
    return { world.faults, world.log };
}

const StartPlan kAtOnce = { 0, 5, false, Stall::None };
const StartPlan kAtOnceAsAdministrator = { 0, 5, true, Stall::None };
const StartPlan kWorking = { 0, 0, false, Stall::None };
const StartPlan kWorkingAsAdministrator = { 0, 0, true, Stall::None };
const StartPlan kLater = { 500, 2000, false, Stall::None };
const StartPlan kLaterAsAdministrator = { 500, 2000, true, Stall::None };
const StartPlan kSlow = { 0, 0, false, Stall::Slow };
const StartPlan kHung = { 0, 0, false, Stall::Hang };
const StartPlan kSlowOpening = { 0, 0, false, Stall::SlowOpening };
const StartPlan kHungOpening = { 0, 0, false, Stall::HangOpening };
const StartPlan kSoon = { 0, 1500, false, Stall::None };

// The user closes the copy at 500 ms; its process ends closingMs to
// closingUpToMs after.
StartPlan Closing(DWORD closingMs, DWORD closingUpToMs = 0)
{
    StartPlan plan = kWorking;
    plan.closeAtMs = 500;
    plan.closingMs = closingMs;
    plan.closingUpToMs = closingUpToMs;
    return plan;
}

// Just after the user has closed the copy, while it ends.
const StartPlan kDuringTheClose = { 510, 400, false, Stall::None };
// From 10 ms before the user closes the copy to 10 ms after.
const StartPlan kAroundTheClose = { 490, 20, false, Stall::None };
// Where a start's first look for a copy, after its first wait for the mutex,
// falls on the user's close.
const StartPlan kLookingAsTheUserCloses = { 487, 5, false, Stall::None };

const StartPlan kSoonAsAdministrator = { 0, 1500, true, Stall::None };
const StartPlan kLaterSlowAsAdministrator = { 500, 2000, true, Stall::Slow };
const StartPlan kLaterHungAsAdministrator = { 500, 2000, true, Stall::Hang };
const StartPlan kHungAtEachStep = { 0, 5, false, Stall::HangAtEachStep };
const StartPlan kLaterHungAtEachStep = { 500, 0, false, Stall::HangAtEachStep };
const StartPlan kLaterHungAtEachStepAsAdministrator = { 500, 0, true, Stall::HangAtEachStep };
const StartPlan kAfterTheEnd = { 2500, 2000, false, Stall::None };

Scenario At(Scenario scenario, DWORD ticksAtStart)
{
    scenario.ticksAtStart = ticksAtStart;
    return scenario;
}

Scenario Reusing(Scenario scenario)
{
    scenario.reuse = true;
    return scenario;
}

const Scenario kScenarios[] = {
    { "TwoStartsAtOnce", { kAtOnce, kAtOnce }, Neighbour::None, true },
    { "ThreeStartsAtOnce", { kAtOnce, kAtOnce, kAtOnce }, Neighbour::None, true },
    { "AStartBesideAWorkingCopy", { kWorking, kLater }, Neighbour::None, true },
    { "ACopySlowAtAnyStepAndAStart", { kSlow, kSoon }, Neighbour::None },
    { "ACopySlowAtAnyStepAndTwoStarts", { kSlow, kSoon, kSoon }, Neighbour::None },
    { "ACopySlowInItsOpeningAndTwoStarts", { kSlowOpening, kSoon, kSoon }, Neighbour::None },
    { "ACopyHungInItsOpeningAndTwoStarts", { kHungOpening, kSoon, kSoon }, Neighbour::None },
    { "ACopyHungAtAnyStepAndAStart", { kHung, kSoon }, Neighbour::None },
    { "ACopyHungAtAnyStepAndTwoStarts", { kHung, kSoon, kSoon }, Neighbour::None },
    { "ACopyClosingQuicklyAndAStart", { Closing(50), kDuringTheClose }, Neighbour::None, true },
    { "ACopyClosingSlowlyAndTwoStarts", { Closing(1500), kDuringTheClose, kDuringTheClose }, Neighbour::None, true },
    { "AStartAroundTheUserClosingACopy", { Closing(50), kAroundTheClose }, Neighbour::None, true },
    // The user's close ends the process at once, or within 10 ms.
    { "AStartAroundTheUserClosingACopyThatEndsAtOnce", { Closing(0), kAroundTheClose }, Neighbour::None, true },
    { "TwoStartsAroundTheUserClosingACopyThatEndsAtOnce", { Closing(0), kAroundTheClose, kAroundTheClose },
      Neighbour::None, true },
    { "TwoStartsAroundTheUserClosingACopyThatEndsWithin10Ms", { Closing(0, 10), kAroundTheClose, kAroundTheClose },
      Neighbour::None, true },
    { "AStartLookingAsTheUserClosesACopyThatEndsAtOnce", { Closing(0), kLookingAsTheUserCloses }, Neighbour::None,
      true },
    { "TwoStartsLookingAsTheUserClosesACopyThatEndsWithin10Ms",
      { Closing(0, 10), kLookingAsTheUserCloses, kLookingAsTheUserCloses }, Neighbour::None, true },
    { "ACopyEndingAtOnceAndTwoStarts", { Closing(0), kDuringTheClose, kDuringTheClose }, Neighbour::None, true },
    { "TwoStartsAroundTheUserClosingACopyThatEndsAsAProcessEnds",
      { Closing(5, 200), kAroundTheClose, kAroundTheClose }, Neighbour::None, true },
    { "ACopyEndingAsAProcessEndsAndTwoStarts", { Closing(5, 200), kDuringTheClose, kDuringTheClose },
      Neighbour::None, true },
    // It asks the copy to close, and takes the mutex as that copy lets go of it.
    { "AStartAsAdministratorBesideACopyWithout", { kWorking, kLaterAsAdministrator }, Neighbour::None, true },
    { "TwoStartsAsAdministratorBesideACopyWithout",
      { kWorking, kLaterAsAdministrator, kLaterAsAdministrator }, Neighbour::None },
    { "TwoStartsAsAdministratorAtOnceBesideACopyWithout",
      { kWorking, { 500, 5, true, Stall::None }, { 500, 5, true, Stall::None } }, Neighbour::None },
    { "AStartWithoutBesideACopyWith", { kWorkingAsAdministrator, kLater }, Neighbour::None, true },
    { "AStartAsAdministratorAndOneWithoutAtOnce", { kAtOnceAsAdministrator, kAtOnce }, Neighbour::None },
    { "AStartAsAdministratorSlowAtAnyStepBesideACopyWithout", { kWorking, kLaterSlowAsAdministrator }, Neighbour::None },
    { "AStartAsAdministratorHungAtAnyStepBesideACopyWithout", { kWorking, kLaterHungAsAdministrator }, Neighbour::None },
    { "ACopySlowInItsOpeningAndAStartAsAdministrator", { kSlowOpening, kSoonAsAdministrator }, Neighbour::None },
    { "ACopyHungInItsOpeningAndAStartAsAdministrator", { kHungOpening, kSoonAsAdministrator }, Neighbour::None },
    { "ACopyHungInItsOpeningAStartAsAdministratorInItsPlaceAndAStartAfter",
      { kHungOpening, kSoonAsAdministrator, { 500, 2500, false, Stall::None } }, Neighbour::None },
    // Another program holds the mutex, or leaves a window with a copy's mark.
    { "TheLockHeldByAnotherProgramAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::HoldsTheLock },
    { "TheLockHeldByAnotherProgramAndThreeStartsSoon", { kSoon, kSoon, kSoon }, Neighbour::HoldsTheLock },
    { "TheLockHeldByAnotherProgramAStartAsAdministratorBesideACopyWithout", { kWorking, kLaterAsAdministrator },
      Neighbour::HoldsTheLock },
    { "TheLockHeldByAnotherProgramACopyHungAtAnyStepAndTwoStarts", { kHung, kSoon, kSoon }, Neighbour::HoldsTheLock },
    { "TheLockHeldByAnotherProgramForAWhileAndTwoStarts", { kSoon, kSoon }, Neighbour::HoldsTheLockForAWhile },
    { "TheLockHeldByAnotherProgramForAWhileAndStartsBeforeAndAfter", { kAtOnce, kAtOnce, kAfterTheEnd },
      Neighbour::HoldsTheLockForAWhile },
    { "AnAbandonedLockACopyClosingSlowlyAndAStart", { Closing(1500), kDuringTheClose },
      Neighbour::LeftTheLockAbandoned, true },
    { "AnAbandonedLockAndTwoStartsAtOnce", { kAtOnce, kAtOnce }, Neighbour::LeftTheLockAbandoned, true },
    { "ALookAlikeAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::LookAlike, true },
    { "AnotherProgramsWindowMarkedInItsOwnNameAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::MarkedWithItsOwnId,
      true },
    { "AnotherProgramsWindowMarkedInItsOwnNameAndAStartBesideAWorkingCopy", { kWorking, kLater },
      Neighbour::MarkedWithItsOwnId, true },
    // Windows that claim to be a copy only delay a start, whatever they answer.
    { "ASilentMarkAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::SilentMark },
    { "AMarkAnsweringNotRunningAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::MarkAnsweringNotRunning },
    { "AMarkAnsweringServedAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::MarkAnsweringServed },
    { "TwelveSilentMarksAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::TwelveSilentMarks },
    { "TwelveSilentMarksAStartBesideAWorkingCopy", { kWorking, kLater }, Neighbour::TwelveSilentMarks },
    // Asked first, as it ranks first, and passed over: the start finds the copy at once.
    { "AMarkAnsweringZeroRankingFirstAndAStartBesideAWorkingCopy", { kWorking, kLater },
      Neighbour::MarkAnsweringZeroRankingFirst, true },
    { "TwelveMarksAnsweringZeroTheLockHeldByTheirProgramAndTwoStarts", { kAtOnce, kAtOnce },
      Neighbour::TwelveMarksAnsweringZeroAndTheLockHeld },
    At({ "TwoStartsAtOnceJustBeforeTheClockWraps", { kAtOnce, kAtOnce }, Neighbour::None, true }, kTicksBeforeTheWrap),
    At({ "ACopyHungAtAnyStepAndAStartJustBeforeTheClockWraps", { kHung, kSoon }, Neighbour::None },
       kTicksBeforeTheWrap),
    At({ "TheLockHeldByAnotherProgramForAWhileAndTwoStartsJustBeforeTheClockWraps", { kSoon, kSoon },
         Neighbour::HoldsTheLockForAWhile },
       kTicksBeforeTheWrap),
    At({ "AStartAsAdministratorBesideACopyWithoutJustBeforeTheClockWraps", { kWorking, kLaterAsAdministrator },
         Neighbour::None },
       kTicksBeforeTheWrap),
    At({ "TheLockHeldByAnotherProgramAndTwoStartsJustAfterTheClockWrapped", { kAtOnce, kAtOnce },
         Neighbour::HoldsTheLock },
       kTicksAfterTheWrap),
    At({ "TheLockHeldByAnotherProgramAndTwoStarts25DaysAfterTheMachineStarted", { kAtOnce, kAtOnce },
         Neighbour::HoldsTheLock },
       kTicksAfter25Days),
    Reusing({ "StartsAroundAClose_TheLastGettingTheIdAndWindowOfTheCopyThatEnded",
              { Closing(5, 200), kAroundTheClose, kAfterTheEnd }, Neighbour::None }),
    Reusing({ "StartsAroundACloseThatEndsAtOnce_TheLastGettingTheIdAndWindowOfTheCopyThatEnded",
              { Closing(0), kAroundTheClose, kAfterTheEnd }, Neighbour::None }),
    Reusing({ "AStartAsAdministratorTakingAPlace_AStartAfterGettingTheIdAndWindowOfTheCopyThatEnded",
              { kWorking, kLaterAsAdministrator, kAfterTheEnd }, Neighbour::None }),
    Reusing({ "AStartAsAdministratorHungAtAnyStepTakingAPlace_AStartAfterGettingTheIdAndWindow",
              { kWorking, kLaterHungAsAdministrator, kAfterTheEnd }, Neighbour::None }),
    { "AStartHungAtEachStepAndAnotherAtOnce", { kHungAtEachStep, kAtOnce }, Neighbour::None },
    { "AStartHungAtEachStepAndTwoSoon", { kHungAtEachStep, kSoon, kSoon }, Neighbour::None },
    { "AStartHungAtEachStepBesideAWorkingCopy", { kWorking, kLaterHungAtEachStep }, Neighbour::None },
    { "AStartAsAdministratorHungAtEachStepBesideACopyWithout", { kWorking, kLaterHungAtEachStepAsAdministrator },
      Neighbour::None },
    { "ACopyWithoutHungAtEachStepAndAStartAsAdministrator", { kHungAtEachStep, kLaterAsAdministrator },
      Neighbour::None },
    { "TheLockHeldByAnotherProgramAStartHungAtEachStepAndTwoSoon", { kHungAtEachStep, kSoon, kSoon },
      Neighbour::HoldsTheLock },
};

class EveryOrder : public testing::TestWithParam<Scenario> {};

}  // namespace

TEST_P(EveryOrder, LeavesOneCopyEndsEveryStartInTimeAndLosesNone)
{
    // QUORVEL_START_SEED=N runs that one schedule, with its log.
    const char* only = ::getenv("QUORVEL_START_SEED");
    const unsigned first = only != nullptr ? static_cast<unsigned>(atoi(only)) : 1;
    // QUORVEL_START_SEEDS=N tries N seeds instead of 3000.
    const char* seeds = ::getenv("QUORVEL_START_SEEDS");
    const unsigned count = only != nullptr ? 1 : seeds != nullptr ? static_cast<unsigned>(atoi(seeds)) : 3000;
    LPVOID scheduler = ::ConvertThreadToFiber(nullptr);
    ASSERT_NE(scheduler, nullptr);
    int failed = 0, failedSeeds = 0;
    std::string failedList;
    for (unsigned seed = first; seed < first + count; ++seed) {
        Outcome outcome = RunSchedule(GetParam(), seed, scheduler);
        if (outcome.faults.empty() && only == nullptr)
            continue;
        if (!outcome.faults.empty()) {
            ++failedSeeds;
            if (failedSeeds <= 20)
                failedList += " " + std::to_string(seed);
        }
        if (failed >= 3 && !outcome.faults.empty())
            continue;
        std::ostringstream report;
        report << "seed " << seed << ": " << (outcome.faults.empty() ? "no fault" : outcome.faults[0]) << "\n";
        for (const std::string& line : outcome.log)
            report << "  " << line << "\n";
        if (!outcome.faults.empty()) {
            ++failed;
            ADD_FAILURE() << report.str();
        } else {
            std::cout << report.str();
        }
    }
    if (failedSeeds > 0)
        ADD_FAILURE() << failedSeeds << " of " << count << " seeds failed:" << failedList;
    ::ConvertFiberToThread();
}

INSTANTIATE_TEST_SUITE_P(Each, EveryOrder, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });
