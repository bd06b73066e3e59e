#include "neighbours.h"

#include <tlhelp32.h>

#include "../harness/program.h"

namespace {

void Compute()
{
    LONGLONG end = harness::NowUs() + BusyNeighbours::kBurstMs * 1000LL;
    volatile double x = 1;
    while (harness::NowUs() < end)
        x = x * 1.0000001 + 1e-9;
}

// The processors this process may run on: under "taskset -c 0,1" two, as
// Wine tells it through the affinity mask and not the processors' count.
size_t UsableProcessors()
{
    DWORD_PTR process = 0, system = 0;
    size_t count = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system))
        for (; process != 0; process &= process - 1)
            ++count;
    if (count == 0) {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        count = info.dwNumberOfProcessors;
    }
    return count;
}

int ReadProcessTable()
{
    HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = { sizeof(entry) };
    int processes = 0;
    for (BOOL more = ::Process32FirstW(hSnapshot, &entry); more; more = ::Process32NextW(hSnapshot, &entry))
        ++processes;
    ::CloseHandle(hSnapshot);
    return processes;
}

void StartAShortLivedProgram()
{
    wchar_t commandLine[] = L"cmd.exe /c exit";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          &pi))
        return;
    ReadProcessTable();
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
}

}  // namespace

BusyNeighbours::BusyNeighbours(Work work) : m_work(work)
{
    size_t processors = UsableProcessors();
    // Bursts on half the processors: the game's own threads, not a machine
    // brought to a halt. One program at a time is started. A loaded machine
    // has every processor busy.
    size_t threads = work == Work::Loaded ? processors
        : work == Work::Arithmetic        ? (processors > 1 ? processors / 2 : 1)
                                          : 1;
    m_neighbours.resize(threads);
    for (Neighbour& n : m_neighbours) {
        n = { this, ::CreateEventW(nullptr, FALSE, FALSE, nullptr) };
        m_threads.push_back(::CreateThread(nullptr, 0, &BusyNeighbours::ThreadProc, &n, 0, nullptr));
    }
    if (work == Work::Loaded)
        for (Neighbour& n : m_neighbours)
            ::SetEvent(n.hGo);
}

BusyNeighbours::~BusyNeighbours()
{
    m_stopping.store(true);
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
    if (m_work == Work::Loaded)
        return;
    for (Neighbour& n : m_neighbours)
        ::SetEvent(n.hGo);
}

DWORD WINAPI BusyNeighbours::ThreadProc(LPVOID param)
{
    Neighbour* n = static_cast<Neighbour*>(param);
    while (::WaitForSingleObject(n->hGo, INFINITE) == WAIT_OBJECT_0 && !n->owner->m_stopping.load()) {
        if (n->owner->m_work == Work::Loaded) {
            volatile double x = 1;
            while (!n->owner->m_stopping.load())
                x = x * 1.0000001 + 1e-9;
        } else if (n->owner->m_work == Work::Arithmetic)
            Compute();
        else
            StartAShortLivedProgram();
    }
    return 0;
}
