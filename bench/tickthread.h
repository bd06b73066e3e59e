// The thread that gives the coarse timer its ticks (coarseticks.h).
#pragma once

#include "../base/ownedhandle.h"
#include "coarseticks.h"

// The benchmark's ticks while it lives.
class CoarseTickThread {
public:
    CoarseTickThread();
    ~CoarseTickThread();
    CoarseTickThread(const CoarseTickThread&) = delete;
    CoarseTickThread& operator=(const CoarseTickThread&) = delete;
    bool Ticking() const { return m_thread.Get() != nullptr; }

private:
    static DWORD WINAPI ThreadProc(LPVOID param);

    COwnedHandle m_tick, m_stop, m_thread;
};
