// Busy neighbours: work that other programs do right after the second
// release, as a game that renders its jump, or a desktop that starts programs,
// or all the time, as a game that keeps every processor busy.
#pragma once

#include <windows.h>

#include <atomic>
#include <vector>

class BusyNeighbours {
public:
    enum class Work {
        // A burst of arithmetic on half the processors.
        Arithmetic,
        // A short-lived program started (the command interpreter, which ends
        // at once) and the process table read, as a tool that watches the
        // desktop's programs does.
        StartingPrograms,
        // One loop of arithmetic per processor that the benchmark may run on,
        // from the start of the mode to its end: no burst.
        Loaded,
    };

    explicit BusyNeighbours(Work work);
    ~BusyNeighbours();
    BusyNeighbours(const BusyNeighbours&) = delete;
    BusyNeighbours& operator=(const BusyNeighbours&) = delete;

    // Starts a burst and returns at once; nothing where the load is all along.
    void Burst();
    int Threads() const { return static_cast<int>(m_threads.size()); }
    Work WhatWork() const { return m_work; }

    // Long enough to cover the settle pause's end and the hold's start.
    static const int kBurstMs = 50;

private:
    static DWORD WINAPI ThreadProc(LPVOID param);

    struct Neighbour {
        BusyNeighbours* owner;
        HANDLE hGo;
    };
    Work m_work;
    std::vector<Neighbour> m_neighbours;
    std::vector<HANDLE> m_threads;
    std::atomic<bool> m_stopping{ false };
};
