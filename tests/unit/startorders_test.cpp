// The start in every order of events: copies of the program, each the real
// start on a fiber of its own, over a fake desktop in which every call into
// the system is a step that a seeded scheduler picks, on a clock of its own.
// A copy can be slow or hang at any step, or in the opening of its dialog;
// the user can close a copy; other programs leave windows with a start's
// marks; the clock can stand anywhere, near its wrap too; a new process can
// get the id and the window handle of one that has ended. Once every stall
// is over and the schedule settles, exactly one copy runs (none where the
// user closed them all); two run at once only while one of them hangs
// longer than a start waits. Every start ends in time, and one that hands
// over is served: the copy it asked comes to the front, and it is never a
// copy that a start asked to close or whose dialog has begun to end. The
// starts take their turns one at a time, but past one that has stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../start/oneinstance.h"

namespace {

const DWORD kNever = 0xFFFFFFFF;
const DWORD kHangMs = 5000;  // longer than any start waits
const DWORD kQuickMs = 100;  // what a start takes where it waits for no one
const DWORD kBoundMs = kStartGoneMs + kTakeOverWaitMs + kAnswerWaitMs + kQuickMs;
// More than a start takes: a hang at each step in turn falls in the start, or
// in the opening of the dialog.
const int kStepsOfAStart = 80;

// Slow: for up to 1.5 s, less than a start waits; a hang: longer. At a
// random step of the start, at each step in turn (the seed picks it), or in
// the opening of the dialog.
enum class Stall { None, Slow, Hang, HangAtEachStep, SlowOpening, HangOpening };

// A start of the program, or a window that another program leaves.
struct StartPlan {
    DWORD atMs;
    DWORD withinMs;  // starts at a random moment from atMs to atMs + withinMs
    bool elevated;
    Stall stall;
    DWORD closeAtMs = kNever;  // when the user closes this copy, if it runs
    DWORD closingMs = 0;       // how long it then takes to end: closingMs to closingUpToMs
    DWORD closingUpToMs = 0;
};

enum class Neighbour {
    None,
    StoppedStart,    // a window with a ticket, silent since long before
    StartThatStops,  // a window with a ticket that goes quiet, then goes, at any moment
    LookAlike,       // a window marked as a running copy in another process's name
    SilentStart,     // a window with a ticket that never showed a sign of life
};

// Where the tick count stands as the schedule begins.
const DWORD kTicksAfterStart = 100000;
const DWORD kTicksBeforeTheWrap = 0xFFFFFFFF - 1500;
const DWORD kTicksAfterTheWrap = 1000;
const DWORD kTicksAfter25Days = 25 * 24 * 3600 * 1000U;

struct Scenario {
    const char* name;
    std::vector<StartPlan> starts;
    Neighbour neighbour;
    bool quick = false;  // where no start waits for one that stops, nor takes a place
    DWORD ticksAtStart = kTicksAfterStart;
    bool reuse = false;  // a new process gets the id and the window of one that ended
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

enum class State { NotStarted, Starting, Running, Closing, Ended };

struct FakeWindow {
    DWORD processId;
    bool gone;
    std::map<std::wstring, HANDLE> props;
};

struct FakeProcess {
    DWORD processId;
    bool quorvel;
    bool elevated;
    StartPlan plan;
    LPVOID fiber = nullptr;
    State state = State::NotStarted;
    DWORD readyAtMs = kNever;
    DWORD startedAtMs = 0;
    DWORD decidedAtMs = 0;
    DWORD stalledMs = 0;  // of its own stall, before it decided
    int steps = 0;
    int stallAtStep = 0;
    DWORD stallMs = 0;
    bool hung = false;  // stalled longer than a start waits
    DWORD hangEndsAtMs = 0;
    bool closeAsked = false;
    bool inLoop = false;  // in its dialog's loop, where a close reaches it at once
    bool dialogUp = false;
    bool ran = false;
    bool closedByUser = false;
    bool inTurn = false;  // looks for a running copy while it holds its ticket
    size_t window = 0;
    std::vector<FakeProcess*> waiting;  // starts whose request to the front it has not served yet
    FakeProcess* asked = nullptr;       // the copy this start last asked to the front
    bool handedOver = false;
    bool served = false;
};

// The world of one schedule.
struct World {
    std::mt19937 random;
    DWORD nowMs = 0;
    std::vector<FakeWindow> windows;
    std::vector<FakeProcess> processes;
    FakeProcess* current = nullptr;
    LPVOID scheduler = nullptr;
    std::vector<std::string> faults;
    std::vector<std::string> log;
    bool quick = false;
    DWORD ticksAhead = 0;  // of the tick count over the schedule's clock
    bool reuse = false;
    DWORD lastEndedProcessId = 0;
};

World* g_world = nullptr;

HWND HandleOf(size_t index) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + index * 4)); }

FakeWindow* WindowOf(HWND hWnd)
{
    size_t index = (reinterpret_cast<INT_PTR>(hWnd) - 0x1000) / 4;
    return index < g_world->windows.size() && !g_world->windows[index].gone ? &g_world->windows[index] : nullptr;
}

FakeProcess* ProcessOf(DWORD processId)
{
    for (FakeProcess& p : g_world->processes)
        if (p.processId == processId && p.state != State::Ended && p.state != State::NotStarted)
            return &p;
    return nullptr;
}

FakeProcess* ProcessOf(HWND hWnd)
{
    FakeWindow* window = WindowOf(hWnd);
    return window == nullptr ? nullptr : ProcessOf(window->processId);
}

void Note(const std::string& what)
{
    std::ostringstream line;
    line << g_world->nowMs << " ms, " << (g_world->current ? g_world->current->processId : 0) << ": " << what;
    g_world->log.push_back(line.str());
}

void Fault(const std::string& what)
{
    Note("FAULT " + what);
    g_world->faults.push_back(what);
}

// Hands the turn to the scheduler; the calling copy goes on after a moment's
// work, or its stall, when the scheduler next picks it.
void Step()
{
    FakeProcess& p = *g_world->current;
    DWORD workMs = std::uniform_int_distribution<DWORD>(0, 1)(g_world->random);
    if (++p.steps == p.stallAtStep) {
        workMs += p.stallMs;
        if (p.state == State::Starting)
            p.stalledMs += p.stallMs;
        if (p.hung)
            p.hangEndsAtMs = g_world->nowMs + workMs;
        Note("stalls for " + std::to_string(p.stallMs) + " ms");
    }
    p.readyAtMs = g_world->nowMs + workMs;
    ::SwitchToFiber(g_world->scheduler);
}

void SleepFor(DWORD ms)
{
    g_world->current->readyAtMs = g_world->nowMs + ms;
    ::SwitchToFiber(g_world->scheduler);
}

// ---------------------------------------------------------------------------
// The system, as the start sees it.

BOOL WINAPI FakeEnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    Step();
    std::vector<size_t> listed;
    for (size_t i = 0; i < g_world->windows.size(); ++i)
        if (!g_world->windows[i].gone)
            listed.push_back(i);
    std::shuffle(listed.begin(), listed.end(), g_world->random);
    for (size_t i : listed)
        if (!lpEnumFunc(HandleOf(i), lParam))
            break;
    return TRUE;
}

// As the system answers for a window that has gone: 0, and the id left alone.
DWORD WINAPI FakeGetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    Step();
    FakeWindow* window = WindowOf(hWnd);
    if (window == nullptr)
        return 0;
    *lpdwProcessId = window->processId;
    return 1;
}

DWORD PropOf(const FakeWindow& window, LPCWSTR lpString)
{
    auto found = window.props.find(lpString);
    return found == window.props.end() ? 0 : static_cast<DWORD>(reinterpret_cast<UINT_PTR>(found->second));
}

DWORD WINAPI FakeGetTickCount();

// The starts take their turns one at a time: one passes over another only
// where that one has shown no sign of life for so long that it has stopped.
void CheckTurn(FakeProcess& start)
{
    if (start.inTurn || PropOf(g_world->windows[start.window], kStartTicket) <= 1)
        return;
    start.inTurn = true;
    for (const FakeProcess& other : g_world->processes) {
        const FakeWindow& window = g_world->windows[other.window];
        if (&other != &start && other.inTurn && other.state == State::Starting
            && FakeGetTickCount() - PropOf(window, kStartAlive) <= kStartGoneMs)
            Fault("two starts take their turn at once");
    }
}

HANDLE WINAPI FakeGetProp(HWND hWnd, LPCWSTR lpString)
{
    Step();
    if (wcscmp(lpString, kRunningCopyMark) == 0)
        CheckTurn(*g_world->current);
    FakeWindow* window = WindowOf(hWnd);
    if (window == nullptr)
        return nullptr;
    auto found = window->props.find(lpString);
    return found == window->props.end() ? nullptr : found->second;
}

BOOL FakeIsElevated(DWORD dwProcessId, BOOL* pbElevated)
{
    Step();
    FakeProcess* p = ProcessOf(dwProcessId);
    if (p == nullptr)
        return FALSE;
    *pbElevated = p->elevated;
    return TRUE;
}

DWORD WINAPI FakeGetCurrentProcessId() { return g_world->current->processId; }
DWORD WINAPI FakeGetTickCount() { return g_world->nowMs + g_world->ticksAhead; }
void WINAPI FakeSleep(DWORD ms) { SleepFor(ms); }

void FakeMark(LPCWSTR lpString, HANDLE hData)
{
    Step();
    g_world->windows[g_world->current->window].props[lpString] = hData;
}

void FakeUnmark(LPCWSTR lpString)
{
    Step();
    if (wcscmp(lpString, kStartTicket) == 0)
        g_world->current->inTurn = false;
    g_world->windows[g_world->current->window].props.erase(lpString);
}

bool IsMarkedCopy(HWND hWnd)
{
    FakeWindow* window = WindowOf(hWnd);
    FakeProcess* p = ProcessOf(hWnd);
    if (window == nullptr || p == nullptr || !p->quorvel)
        return false;
    auto mark = window->props.find(kRunningCopyMark);
    return mark != window->props.end() && mark->second == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(p->processId));
}

// The request waits in the copy's queue until its dialog's loop runs.
void FakeAskToTheFront(HWND hCopy)
{
    Step();
    FakeProcess& start = *g_world->current;
    FakeProcess* copy = ProcessOf(hCopy);
    start.asked = copy;
    if (copy == nullptr) {
        Note("asks a window that has gone to the front");
        return;
    }
    Note("asks " + std::to_string(copy->processId) + " to the front");
    copy->waiting.push_back(&start);
    if (copy->inLoop)
        copy->readyAtMs = g_world->nowMs;
}

void FakeAskToClose(HWND hCopy)
{
    Step();
    if (!IsMarkedCopy(hCopy)) {
        Fault("asked a window that is no running copy to close");
        return;
    }
    FakeProcess* p = ProcessOf(hCopy);
    Note("asks " + std::to_string(p->processId) + " to close");
    p->closeAsked = true;
    if (p->inLoop)
        p->readyAtMs = g_world->nowMs;
}

bool FakeWaitForEnd(HWND hCopy, DWORD dwWaitMs)
{
    Step();
    FakeProcess* copy = ProcessOf(hCopy);
    if (copy == nullptr)
        return true;
    SleepFor(dwWaitMs);
    return copy->state == State::Ended;
}

const CStartSystem kFakeSystem = {
    { &FakeEnumWindows, &FakeGetWindowThreadProcessId, &FakeGetProp },
    { &FakeIsElevated },
    &FakeGetCurrentProcessId,
    &FakeGetTickCount,
    &FakeSleep,
    &FakeMark,
    &FakeUnmark,
    &FakeAskToTheFront,
    &FakeAskToClose,
    &FakeWaitForEnd,
};

// ---------------------------------------------------------------------------
// A copy's life: its window, the start, the dialog's opening, its run until
// it is closed, and its end.

size_t OpenWindow(DWORD processId)
{
    if (g_world->reuse) {
        for (size_t i = 0; i < g_world->windows.size(); ++i) {
            if (g_world->windows[i].gone) {
                g_world->windows[i] = { processId, false, {} };
                return i;
            }
        }
    }
    g_world->windows.push_back({ processId, false, {} });
    return g_world->windows.size() - 1;
}

void EndProcess(FakeProcess& p)
{
    for (FakeWindow& w : g_world->windows)
        if (w.processId == p.processId)
            w.gone = true;
    p.state = State::Ended;
    g_world->lastEndedProcessId = p.processId;
}

void CheckRunningCopies()
{
    size_t running = 0;
    bool besideAHang = false;
    for (const FakeProcess& p : g_world->processes) {
        if (p.state == State::Running) {
            ++running;
            // One that hangs, or has just gone on and ends itself.
            besideAHang = besideAHang || (p.hung && g_world->nowMs <= p.hangEndsAtMs + kQuickMs);
        }
    }
    if (running > 2 || (running == 2 && !besideAHang))
        Fault(std::to_string(running) + " copies run");
}

// As the copy's window counts what it has served.
void ServeTheWaiting(FakeProcess& copy)
{
    HANDLE& served = g_world->windows[copy.window].props[kFrontRequestsServed];
    for (FakeProcess* start : copy.waiting) {
        start->served = true;
        served = reinterpret_cast<HANDLE>(reinterpret_cast<UINT_PTR>(served) + 1);
        Note("comes to the front for " + std::to_string(start->processId));
    }
    copy.waiting.clear();
}

// A start that hands over ends: the copy it asked has served it, or must be
// one that will.
void CheckHandOver(const FakeProcess& start)
{
    const FakeProcess* copy = start.asked;
    if (start.served)
        return;
    if (copy == nullptr)
        Fault("handed over to a window that is no running copy");
    else if (copy->closeAsked)
        Fault("handed over to a copy that a start asked to close");
    else if (copy->state == State::Closing || copy->state == State::Ended)
        Fault("handed over to a copy whose dialog has begun to end");
}

void WINAPI CopyLife(LPVOID param)
{
    FakeProcess& p = *static_cast<FakeProcess*>(param);
    if (g_world->reuse && g_world->lastEndedProcessId != 0) {
        p.processId = g_world->lastEndedProcessId;
        g_world->lastEndedProcessId = 0;
    }
    p.window = OpenWindow(p.processId);
    p.state = State::Starting;
    p.startedAtMs = g_world->nowMs;
    Note(std::string("starts") + (p.elevated ? " as administrator" : ""));
    bool handedOver = HandOverToRunningCopy(kFakeSystem);
    p.decidedAtMs = g_world->nowMs;
    DWORD tookMs = p.decidedAtMs - p.startedAtMs - p.stalledMs;
    if (tookMs > (g_world->quick ? kQuickMs : kBoundMs))
        Fault("a start took " + std::to_string(tookMs) + " ms");
    if (handedOver) {
        Note("hands over and ends");
        p.handedOver = true;
        CheckHandOver(p);
        EndProcess(p);
    } else {
        Note("runs");
        p.state = State::Running;
        p.ran = true;
        CheckRunningCopies();
        // The dialog opens: where a stall has not fallen yet, it falls here.
        if (p.steps < p.stallAtStep)
            p.stallAtStep = p.steps + 1;
        Step();
        Note("shows its dialog");
        p.dialogUp = true;
        // Its loop: it goes on when it is asked to close, or when the user closes it.
        for (;;) {
            ServeTheWaiting(p);
            if (p.closeAsked || g_world->nowMs >= p.plan.closeAtMs)
                break;
            p.inLoop = true;
            p.readyAtMs = p.plan.closeAtMs;
            ::SwitchToFiber(g_world->scheduler);
            p.inLoop = false;
        }
        p.closedByUser = !p.closeAsked;
        Note(p.closedByUser ? "closes: the user closes it" : "closes");
        p.state = State::Closing;
        // As the dialog begins to end.
        g_world->windows[p.window].props.erase(kRunningCopyMark);
        SleepFor(std::uniform_int_distribution<DWORD>(p.plan.closingMs, std::max(p.plan.closingMs, p.plan.closingUpToMs))(
            g_world->random));
        EndProcess(p);
        Note("has ended");
    }
    p.readyAtMs = kNever;
    ::SwitchToFiber(g_world->scheduler);
}

// What another program leaves on the desktop.
void PlaceNeighbour(Neighbour neighbour, DWORD processId, DWORD* pGoesAtMs)
{
    *pGoesAtMs = kNever;
    if (neighbour == Neighbour::None)
        return;
    FakeWindow& w = g_world->windows[OpenWindow(processId)];
    auto asProp = [](DWORD v) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(v)); };
    switch (neighbour) {
    case Neighbour::StoppedStart:
        w.props[kStartTicket] = asProp(2);
        w.props[kStartAlive] = asProp(FakeGetTickCount() - 60000);
        break;
    case Neighbour::SilentStart:
        w.props[kStartTicket] = asProp(2);
        break;
    case Neighbour::StartThatStops:
        w.props[kStartTicket] = asProp(2);
        w.props[kStartAlive] = asProp(FakeGetTickCount());
        *pGoesAtMs = std::uniform_int_distribution<DWORD>(0, 3000)(g_world->random);
        break;
    case Neighbour::LookAlike:
        w.props[kRunningCopyMark] = asProp(processId + 1);
        break;
    default:
        break;
    }
}

struct Outcome {
    std::vector<std::string> faults;
    std::vector<std::string> log;
};

Outcome RunSchedule(const Scenario& scenario, unsigned seed, LPVOID scheduler)
{
    World world;
    world.random.seed(seed);
    g_world = &world;
    world.scheduler = scheduler;
    world.quick = scenario.quick;
    world.nowMs = kTicksAfterStart;
    world.ticksAhead = scenario.ticksAtStart - kTicksAfterStart;
    world.reuse = scenario.reuse;

    DWORD neighbourProcess = 9000;
    DWORD neighbourGoesAtMs;
    PlaceNeighbour(scenario.neighbour, neighbourProcess, &neighbourGoesAtMs);
    if (neighbourGoesAtMs != kNever)
        neighbourGoesAtMs += world.nowMs;

    world.processes.reserve(scenario.starts.size());
    DWORD processId = 5000;
    for (const StartPlan& plan : scenario.starts) {
        processId += 4 * std::uniform_int_distribution<DWORD>(1, 3)(world.random);
        FakeProcess p;
        p.processId = processId;
        p.quorvel = true;
        p.elevated = plan.elevated;
        p.plan = plan;
        if (p.plan.closeAtMs != kNever)
            p.plan.closeAtMs += world.nowMs;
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
    for (FakeProcess& p : world.processes)
        p.fiber = ::CreateFiber(64 * 1024, &CopyLife, &p);

    const DWORD endMs = world.nowMs + 60000;
    for (;;) {
        if (neighbourGoesAtMs <= world.nowMs) {
            if (world.windows[0].processId == neighbourProcess)
                world.windows[0].gone = true;
            neighbourGoesAtMs = kNever;
            Note("the other program's window goes");
        }
        std::vector<FakeProcess*> ready;
        DWORD nextMs = neighbourGoesAtMs;
        for (FakeProcess& p : world.processes) {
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
    for (FakeProcess& p : world.processes) {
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
                                 [](const FakeProcess& p) { return !p.ran || p.closedByUser; });
    if (running == 0 && !allClosed)
        Fault("no copy runs");
    if (running > 1)
        Fault(std::to_string(running) + " copies run once every stall is over");
    if (running == 1 && anyElevated && !runningElevated)
        Fault("the copy that runs is not run as administrator");

    for (FakeProcess& p : world.processes)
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

StartPlan Closing(DWORD closingMs)
{
    StartPlan plan = kWorking;
    plan.closeAtMs = 500;
    plan.closingMs = closingMs;
    return plan;
}

// As a process ends: its dialog's loop ends, and the process 5 to 200 ms after.
StartPlan ClosingAsAProcessEnds()
{
    StartPlan plan = Closing(5);
    plan.closingUpToMs = 200;
    return plan;
}

// Just after the user has closed the copy, while it ends.
const StartPlan kDuringTheClose = { 510, 400, false, Stall::None };
// From 10 ms before the user closes the copy to 10 ms after.
const StartPlan kAroundTheClose = { 490, 20, false, Stall::None };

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
    { "AStartOfAnotherProgramThatStoppedAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::StoppedStart, true },
    { "AStartOfAnotherProgramThatStopsAtAnyMomentAndTwoStarts", { kSoon, kSoon }, Neighbour::StartThatStops },
    { "ALookAlikeAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::LookAlike, true },
    { "AStartAsAdministratorBesideACopyWithout", { kWorking, kLaterAsAdministrator }, Neighbour::None },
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
    { "AStartAroundTheUserClosingACopy", { Closing(50), kAroundTheClose }, Neighbour::None, true },
    { "TwoStartsAroundTheUserClosingACopyThatEndsAsAProcessEnds",
      { ClosingAsAProcessEnds(), kAroundTheClose, kAroundTheClose }, Neighbour::None, true },
    { "ACopyEndingAsAProcessEndsAndTwoStarts", { ClosingAsAProcessEnds(), kDuringTheClose, kDuringTheClose },
      Neighbour::None, true },
    At({ "TwoStartsAtOnceJustBeforeTheClockWraps", { kAtOnce, kAtOnce }, Neighbour::None, true }, kTicksBeforeTheWrap),
    At({ "ACopyHungAtAnyStepAndAStartJustBeforeTheClockWraps", { kHung, kSoon }, Neighbour::None },
       kTicksBeforeTheWrap),
    At({ "AStartOfAnotherProgramThatStopsAndTwoStartsJustBeforeTheClockWraps", { kSoon, kSoon },
         Neighbour::StartThatStops },
       kTicksBeforeTheWrap),
    At({ "AStartAsAdministratorBesideACopyWithoutJustBeforeTheClockWraps", { kWorking, kLaterAsAdministrator },
         Neighbour::None },
       kTicksBeforeTheWrap),
    At({ "AStartOfAnotherProgramThatStoppedBeforeTheClockWrappedAndTwoStarts", { kAtOnce, kAtOnce },
         Neighbour::StoppedStart, true },
       kTicksAfterTheWrap),
    { "AStartOfAnotherProgramWithoutASignOfLifeAndTwoStarts", { kAtOnce, kAtOnce }, Neighbour::SilentStart, true },
    At({ "AStartOfAnotherProgramWithoutASignOfLifeAndTwoStarts25DaysAfterTheMachineStarted", { kAtOnce, kAtOnce },
         Neighbour::SilentStart, true },
       kTicksAfter25Days),
    At({ "AStartOfAnotherProgramThatStoppedAndTwoStarts25DaysAfterTheMachineStarted", { kAtOnce, kAtOnce },
         Neighbour::StoppedStart, true },
       kTicksAfter25Days),
    Reusing({ "StartsAroundAClose_TheLastGettingTheIdAndWindowOfTheCopyThatEnded",
              { ClosingAsAProcessEnds(), kAroundTheClose, kAfterTheEnd }, Neighbour::None }),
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
};

class EveryOrder : public testing::TestWithParam<Scenario> {};

}  // namespace

TEST_P(EveryOrder, LeavesOneCopyEndsEveryStartInTimeAndLosesNone)
{
    // QUORVEL_START_SEED=N runs that one schedule, with its log.
    const char* only = ::getenv("QUORVEL_START_SEED");
    const unsigned first = only != nullptr ? static_cast<unsigned>(atoi(only)) : 1;
    const unsigned count = only != nullptr ? 1 : 3000;
    LPVOID scheduler = ::ConvertThreadToFiber(nullptr);
    ASSERT_NE(scheduler, nullptr);
    int failed = 0;
    for (unsigned seed = first; seed < first + count && failed < 3; ++seed) {
        Outcome outcome = RunSchedule(GetParam(), seed, scheduler);
        if (outcome.faults.empty() && only == nullptr)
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
    ::ConvertFiberToThread();
}

INSTANTIATE_TEST_SUITE_P(Each, EveryOrder, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) { return info.param.name; });
