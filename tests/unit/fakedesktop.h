// A fake desktop for the start: windows with properties, processes, the
// session's one named mutex and a clock of its own. Every call into it is a
// step; where a scheduler runs the copies on fibers, each step hands it the
// turn, and without one a single start runs straight through, its sleeps
// moving the clock. It answers as the system does: a window that has gone
// has no process (0, the id left alone) and no properties, and sending to it
// fails; the mutex is held by one process at a time, and one whose process
// ends is abandoned, as the next to take it is told.
#pragma once

#include <windows.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../../start/oneinstance.h"

namespace fake {

const DWORD kNever = 0xFFFFFFFF;

enum class State { NotStarted, Starting, Running, Closing, Ended };

struct Window {
    DWORD processId;
    bool gone;
    std::map<std::wstring, HANDLE> props;
};

struct Process {
    DWORD processId = 0;
    bool quorvel = true;  // a copy of the program, or another program
    bool elevated = false;
    LPVOID fiber = nullptr;
    State state = State::NotStarted;
    DWORD readyAtMs = kNever;
    DWORD stalledUntilMs = 0;  // its thread answers nothing until then
    int steps = 0;
    int stallAtStep = 0;
    DWORD stallMs = 0;
    bool hung = false;  // stalled longer than a start waits
    DWORD hangEndsAtMs = 0;
    bool closeAsked = false;
    Process* closeAskedBy = nullptr;
    bool inLoop = false;  // in its dialog's loop, where a request reaches it at once
    bool dialogUp = false;
    size_t window = 0;
    std::vector<Process*> waiting;  // starts whose request to the front it holds
    std::vector<Process*> notices;  // copies that told it, as they began to run, of themselves
    Process* asked = nullptr;       // the copy this start last asked to the front
    bool served = false;
    bool handedOver = false;
    bool ran = false;
    bool closedByUser = false;
    DWORD startedAtMs = 0;
    DWORD decidedAtMs = 0;
    DWORD stalledMs = 0;  // of its own stall, in its start
    DWORD closeAtMs = kNever;  // when the user closes it, if it runs
    DWORD closingMs = 0;       // how long it then takes to end: closingMs to closingUpToMs
    DWORD closingUpToMs = 0;
};

// How a window of another program, marked as a copy's, answers a request to
// the front.
enum class Answers { Zero, Silent, Served, NotRunning };

struct Lock {
    DWORD ownerId = 0;
    int count = 0;
    bool abandoned = false;
};

struct World {
    std::mt19937 random;
    DWORD nowMs = 100000;
    DWORD ticksAhead = 0;  // of the tick count over the world's clock
    std::vector<Window> windows;
    std::vector<Process> processes;
    Process* current = nullptr;
    LPVOID scheduler = nullptr;  // null: one start runs straight through
    Lock lock;
    bool reuse = false;  // a new process gets the window and the id of one that ended
    DWORD lastEndedProcessId = 0;
    std::map<DWORD, Answers> answersOf;  // other programs' processes, by id: 0 where none is given
    std::vector<std::string> faults;
    std::vector<std::string> log;
};

inline World* g_world = nullptr;

inline HWND HandleOf(size_t index) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1000 + index * 4)); }

inline Window* WindowOf(HWND hWnd)
{
    size_t index = (reinterpret_cast<INT_PTR>(hWnd) - 0x1000) / 4;
    return index < g_world->windows.size() && !g_world->windows[index].gone ? &g_world->windows[index] : nullptr;
}

inline Process* ProcessOf(DWORD processId)
{
    for (Process& p : g_world->processes)
        if (p.processId == processId && p.state != State::Ended && p.state != State::NotStarted)
            return &p;
    return nullptr;
}

inline Process* CopyOf(HWND hWnd)
{
    Window* window = WindowOf(hWnd);
    Process* p = window == nullptr ? nullptr : ProcessOf(window->processId);
    return p != nullptr && p->quorvel ? p : nullptr;
}

inline void Note(const std::string& what)
{
    std::ostringstream line;
    line << g_world->nowMs << " ms, " << (g_world->current ? g_world->current->processId : 0) << ": " << what;
    g_world->log.push_back(line.str());
}

inline void Fault(const std::string& what)
{
    Note("FAULT " + what);
    g_world->faults.push_back(what);
}

inline void SleepFor(DWORD ms)
{
    if (g_world->scheduler == nullptr) {
        g_world->nowMs += ms;
        return;
    }
    g_world->current->readyAtMs = g_world->nowMs + ms;
    ::SwitchToFiber(g_world->scheduler);
}

// Hands the turn to the scheduler; the calling copy goes on after a moment's
// work, or its stall, when the scheduler next picks it.
inline void Step()
{
    if (g_world->scheduler == nullptr)
        return;
    Process& p = *g_world->current;
    DWORD workMs = std::uniform_int_distribution<DWORD>(0, 1)(g_world->random);
    if (++p.steps == p.stallAtStep) {
        workMs += p.stallMs;
        p.stalledUntilMs = g_world->nowMs + workMs;
        if (p.state == State::Starting)
            p.stalledMs += p.stallMs;
        if (p.hung)
            p.hangEndsAtMs = g_world->nowMs + workMs;
        Note("stalls for " + std::to_string(p.stallMs) + " ms");
    }
    SleepFor(workMs);
}

inline void Wake(Process& p)
{
    if (p.inLoop)
        p.readyAtMs = g_world->nowMs;
}

inline size_t OpenWindow(DWORD processId)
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

// Its windows go, and the mutex, if it holds it, is abandoned.
inline void EndProcess(Process& p)
{
    for (Window& w : g_world->windows)
        if (w.processId == p.processId)
            w.gone = true;
    if (g_world->lock.ownerId == p.processId)
        g_world->lock = { 0, 0, true };
    p.state = State::Ended;
    g_world->lastEndedProcessId = p.processId;
}

inline HANDLE AsProp(DWORD v) { return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(v)); }

// ---------------------------------------------------------------------------
// The system, as the start sees it.

inline BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam)
{
    Step();
    std::vector<size_t> listed;
    for (size_t i = 0; i < g_world->windows.size(); ++i)
        if (!g_world->windows[i].gone)
            listed.push_back(i);
    std::shuffle(listed.begin(), listed.end(), g_world->random);
    // A window can go while the list is read.
    for (size_t i : listed)
        if (!lpEnumFunc(HandleOf(i), lParam))
            break;
    return TRUE;
}

inline DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId)
{
    Step();
    Window* window = WindowOf(hWnd);
    if (window == nullptr)
        return 0;
    *lpdwProcessId = window->processId;
    return 1;
}

inline HANDLE WINAPI GetProp(HWND hWnd, LPCWSTR lpString)
{
    Step();
    Window* window = WindowOf(hWnd);
    if (window == nullptr)
        return nullptr;
    auto found = window->props.find(lpString);
    return found == window->props.end() ? nullptr : found->second;
}

inline DWORD WINAPI GetCurrentProcessId() { return g_world->current->processId; }
inline DWORD WINAPI GetTickCount() { return g_world->nowMs + g_world->ticksAhead; }
// Another program's process runs without administrator rights.
inline bool IsElevated(DWORD processId)
{
    Process* p = ProcessOf(processId);
    return p != nullptr && p->elevated;
}

inline DWORD TryLock()
{
    Lock& lock = g_world->lock;
    DWORD me = g_world->current->processId;
    if (lock.ownerId != 0 && lock.ownerId != me)
        return WAIT_TIMEOUT;
    DWORD result = lock.abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    lock = { me, lock.count + 1, false };
    return result;
}

// As the wait returns once the mutex is let go: looked at again after the wait.
inline DWORD WaitForLock(DWORD dwWaitMs)
{
    Step();
    DWORD result = TryLock();
    if (result != WAIT_TIMEOUT)
        return result;
    SleepFor(dwWaitMs);
    return TryLock();
}

inline void LetGoOfLock()
{
    Step();
    Lock& lock = g_world->lock;
    if (lock.ownerId == g_world->current->processId && --lock.count == 0)
        lock.ownerId = 0;
}

inline void Mark(LPCWSTR lpString, HANDLE hData)
{
    Step();
    g_world->windows[g_world->current->window].props[lpString] = hData;
}

inline void Unmark(LPCWSTR lpString)
{
    Step();
    g_world->windows[g_world->current->window].props.erase(lpString);
}

// A copy answers as its window does, once its thread goes on, or not within
// the wait; another program's window answers 0.
inline BOOL SendToTheFront(HWND hCopy, DWORD dwWaitMs, LRESULT* plAnswer)
{
    Step();
    Process& start = *g_world->current;
    Process* copy = CopyOf(hCopy);
    if (copy != nullptr && copy->stalledUntilMs > g_world->nowMs) {
        DWORD stallLeftMs = copy->stalledUntilMs - g_world->nowMs;
        SleepFor(std::min(stallLeftMs, dwWaitMs));
        if (stallLeftMs > dwWaitMs) {
            Note("asks a copy that hangs to the front: no answer");
            return FALSE;
        }
        copy = CopyOf(hCopy);
    }
    Window* window = WindowOf(hCopy);
    if (window == nullptr)
        return FALSE;
    if (copy == nullptr) {
        auto answers = g_world->answersOf.find(window->processId);
        Answers answer = answers == g_world->answersOf.end() ? Answers::Zero : answers->second;
        if (answer == Answers::Silent) {
            SleepFor(dwWaitMs);
            Note("asks another program's window to the front: no answer");
            return FALSE;
        }
        *plAnswer = answer == Answers::Served ? kBroughtToTheFront : answer == Answers::NotRunning ? kNotRunning : 0;
        start.asked = nullptr;
        return TRUE;
    }
    start.asked = copy;
    *plAnswer = ReplyToTheFront(g_world->windows[copy->window].props.count(kRunningCopyMark) != 0, copy->dialogUp);
    if (*plAnswer == kBroughtToTheFront && copy->state != State::Running) {
        Fault("a copy whose dialog has begun to end answered that it comes to the front");
    } else if (*plAnswer == kBroughtToTheFront) {
        start.served = true;
        Note("asks " + std::to_string(copy->processId) + " to the front: it comes");
    } else if (*plAnswer == kComesToTheFrontOnceShown) {
        copy->waiting.push_back(&start);
        Note("asks " + std::to_string(copy->processId) + " to the front: it comes once shown");
    } else {
        Note("asks " + std::to_string(copy->processId) + " to the front: it is not running");
    }
    return TRUE;
}

// The notice waits in the copy's queue until its dialog's loop runs.
inline void TellOfThisCopy(HWND hCopy)
{
    Step();
    Process* copy = CopyOf(hCopy);
    if (copy != nullptr) {
        Note("tells " + std::to_string(copy->processId) + " of itself");
        copy->notices.push_back(g_world->current);
        Wake(*copy);
    }
}

inline void AskToClose(HWND hCopy)
{
    Step();
    Process* copy = CopyOf(hCopy);
    if (copy == nullptr)
        return;
    Note("asks " + std::to_string(copy->processId) + " to close");
    copy->closeAsked = true;
    copy->closeAskedBy = g_world->current;
    Wake(*copy);
}

inline const CStartSystem kSystem = {
    &EnumWindows, &GetWindowThreadProcessId, &GetProp, &GetCurrentProcessId, &GetTickCount, &IsElevated,
    &WaitForLock, &Mark,  &Unmark, &SendToTheFront, &TellOfThisCopy, &AskToClose,
};

}  // namespace fake
