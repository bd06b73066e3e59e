#include "neighbours.h"

#include "../tests/e2e/program.h"

BusyNeighbours::BusyNeighbours()
{
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    // Half the processors: the game's own threads, not a machine brought to a halt.
    m_neighbours.resize(info.dwNumberOfProcessors > 1 ? info.dwNumberOfProcessors / 2 : 1);
    for (Neighbour& n : m_neighbours) {
        n = { this, ::CreateEventW(nullptr, FALSE, FALSE, nullptr) };
        m_threads.push_back(::CreateThread(nullptr, 0, &BusyNeighbours::ThreadProc, &n, 0, nullptr));
    }
}

BusyNeighbours::~BusyNeighbours()
{
    ::InterlockedExchange(&m_stopping, 1);
    for (Neighbour& n : m_neighbours)
        ::SetEvent(n.hGo);
    for (HANDLE h : m_threads) {
        ::WaitForSingleObject(h, 10000);
        ::CloseHandle(h);
    }
    for (Neighbour& n : m_neighbours)
        ::CloseHandle(n.hGo);
}

void BusyNeighbours::Burst()
{
    for (Neighbour& n : m_neighbours)
        ::SetEvent(n.hGo);
}

DWORD WINAPI BusyNeighbours::ThreadProc(LPVOID param)
{
    Neighbour* n = static_cast<Neighbour*>(param);
    while (::WaitForSingleObject(n->hGo, INFINITE) == WAIT_OBJECT_0 && !n->owner->m_stopping) {
        LONGLONG end = e2e::NowUs() + kBurstMs * 1000LL;
        volatile double x = 1;
        while (e2e::NowUs() < end)
            x = x * 1.0000001 + 1e-9;
    }
    return 0;
}
