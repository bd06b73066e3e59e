// What a low-level mouse hook adds to every mouse event: storms of moves
// through SendInput, with no hook, with a hook that only passes every event
// on, and with the program's.
#pragma once

#include <windows.h>

#include "../base/ownedhandle.h"

// The fastest of several storms of moves, in milliseconds: whatever else the
// machine does only ever adds to a storm's time, so the fastest shows best
// what each event costs. The pointer stays off the dialog, whose window would
// otherwise see every move.
double FastestStormMs(int rounds, int moves);

// The least a program with a low-level mouse hook can cost: the benchmark
// itself, started again with this argument, with a hook that only passes
// every event on; and, where a name follows, the event of that name set once
// the hook is in place.
const wchar_t kPassThroughHookArgument[] = L"pass-through-hook";
int RunPassThroughHook(const char* pszReadyEvent);

// That program, running while this object lives, in a job of its own that ends
// it once the job's one handle closes: with this object, or with the benchmark
// however the benchmark ends (Task Manager's End task too), so that no hook of
// it outlives the benchmark.
class PassThroughHook {
public:
    PassThroughHook();
    ~PassThroughHook();
    PassThroughHook(const PassThroughHook&) = delete;
    PassThroughHook& operator=(const PassThroughHook&) = delete;

    // Its hook in place.
    bool Running() const { return m_process.Get() != nullptr; }
    // How long that took from the start.
    DWORD InPlaceAfterMs() const { return m_dwInPlaceAfterMs; }

private:
    COwnedHandle m_job, m_process;
    DWORD m_dwInPlaceAfterMs = 0;
};
