// Busy neighbours: a burst of processor work on half the processors, as a
// game that renders its jump makes right after the second release.
#pragma once

#include <windows.h>

#include <vector>

class BusyNeighbours {
public:
    BusyNeighbours();
    ~BusyNeighbours();
    BusyNeighbours(const BusyNeighbours&) = delete;
    BusyNeighbours& operator=(const BusyNeighbours&) = delete;

    // Starts a burst and returns at once.
    void Burst();
    int Threads() const { return static_cast<int>(m_threads.size()); }

    // Long enough to cover the settle pause's end and the hold's start.
    static const int kBurstMs = 50;

private:
    static DWORD WINAPI ThreadProc(LPVOID param);

    struct Neighbour {
        BusyNeighbours* owner;
        HANDLE hGo;
    };
    std::vector<Neighbour> m_neighbours;
    std::vector<HANDLE> m_threads;
    volatile LONG m_stopping = 0;
};
