#include "leftpress.h"

#include <mmsystem.h>

CLeftButtonPresser::CLeftButtonPresser(const Operations& operations)
    : m_operations(operations),
      m_hWork(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hStop(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    ::InitializeCriticalSection(&m_lock);
}

CLeftButtonPresser::~CLeftButtonPresser()
{
    Stop();
    ::CloseHandle(m_hWork);
    ::CloseHandle(m_hStop);
    ::DeleteCriticalSection(&m_lock);
}

void CLeftButtonPresser::Queue(int nHoldMs)
{
    Press* pPress = new Press{ m_operations.pfnNow(), nHoldMs < 0 ? 0 : nHoldMs, nullptr };
    ::EnterCriticalSection(&m_lock);
    if (m_pLast != nullptr)
        m_pLast->pNext = pPress;
    else
        m_pFirst = pPress;
    m_pLast = pPress;
    if (m_hThread == nullptr && ::WaitForSingleObject(m_hStop, 0) != WAIT_OBJECT_0) {
        m_hThread = ::CreateThread(nullptr, 0, &CLeftButtonPresser::ThreadProc, this, 0, nullptr);
        // A press that is not let go on time lands the piece elsewhere.
        if (m_hThread != nullptr)
            ::SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    }
    ::LeaveCriticalSection(&m_lock);
    ::SetEvent(m_hWork);
}

void CLeftButtonPresser::Stop()
{
    ::EnterCriticalSection(&m_lock);
    ::SetEvent(m_hStop);
    HANDLE hThread = m_hThread;
    m_hThread = nullptr;
    while (m_pFirst != nullptr) {
        Press* pNext = m_pFirst->pNext;
        delete m_pFirst;
        m_pFirst = pNext;
    }
    m_pLast = nullptr;
    ::LeaveCriticalSection(&m_lock);
    if (hThread != nullptr) {
        ::WaitForSingleObject(hThread, INFINITE);
        ::CloseHandle(hThread);
    }
}

DWORD WINAPI CLeftButtonPresser::ThreadProc(LPVOID lpParameter)
{
    static_cast<CLeftButtonPresser*>(lpParameter)->Run();
    return 0;
}

bool CLeftButtonPresser::TakeNext(Press* pPress)
{
    ::EnterCriticalSection(&m_lock);
    Press* pFirst = m_pFirst;
    bool bTaken = pFirst != nullptr;
    if (bTaken) {
        *pPress = *pFirst;
        m_pFirst = pFirst->pNext;
        if (m_pFirst == nullptr)
            m_pLast = nullptr;
        delete pFirst;
    }
    ::LeaveCriticalSection(&m_lock);
    return bTaken;
}

void CLeftButtonPresser::Run()
{
    const HANDLE handles[] = { m_hStop, m_hWork };
    for (;;) {
        Press press;
        if (!TakeNext(&press)) {
            if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
                return;
            continue;
        }
        // A press asked for while another was held starts when that one ends.
        LONGLONG llStart = press.llAskedAt + kSettleMs * 1000LL;
        LONGLONG llNow = m_operations.pfnNow();
        if (llStart < llNow)
            llStart = llNow;
        // The wait's last stretch does not look at the stop event, so look now:
        // no press may start once the program is ending.
        if (!m_operations.pfnWaitUntil(llStart, m_hStop) || ::WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0)
            return;
        // The hold counts from just before the button-down goes out, so that the
        // time the system takes to pass on the down and the up evens out.
        LONGLONG llDown = m_operations.pfnNow();
        m_operations.pfnButtonDown();
        BOOL bHeldToTheEnd = m_operations.pfnWaitUntil(llDown + press.nHoldMs * 1000LL, m_hStop);
        m_operations.pfnButtonUp();
        if (!bHeldToTheEnd)
            return;
    }
}

namespace {

LONGLONG QueryMicroseconds()
{
    static const LONGLONG s_llFrequency = [] {
        LARGE_INTEGER frequency;
        ::QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return counter.QuadPart / s_llFrequency * 1000000LL
        + counter.QuadPart % s_llFrequency * 1000000LL / s_llFrequency;
}

// Sleeps in whole milliseconds until close to the deadline, with the system
// timer raised to 1 ms, then spins the last stretch on the clock. The spin makes
// no system call at all: under Wine each one goes to the one server that every
// input event passes too, and a busy server would keep the release waiting. So
// a stop asked for in the last stretch lets the press end on time first.
BOOL WaitUntilPrecisely(LONGLONG llDeadline, HANDLE hStop)
{
    // Enough for a timed wait that wakes late on a busy machine.
    const LONGLONG kSpinUs = 3000;
    ::timeBeginPeriod(1);
    BOOL bReached = TRUE;
    for (;;) {
        LONGLONG llSleepMs = (llDeadline - QueryMicroseconds() - kSpinUs) / 1000;
        if (llSleepMs <= 0)
            break;
        if (::WaitForSingleObject(hStop, static_cast<DWORD>(llSleepMs)) == WAIT_OBJECT_0) {
            bReached = FALSE;
            break;
        }
    }
    while (bReached && QueryMicroseconds() < llDeadline)
        YieldProcessor();
    ::timeEndPeriod(1);
    return bReached;
}

void LeftButtonDown()
{
    ::mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
}

void LeftButtonUp()
{
    ::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

CLeftButtonPresser& ThePresser()
{
    static CLeftButtonPresser s_presser({ &LeftButtonDown, &LeftButtonUp, &QueryMicroseconds,
                                          &WaitUntilPrecisely });
    return s_presser;
}

}  // namespace

void QueueLeftPress(int nHoldMs)
{
    ThePresser().Queue(nHoldMs);
}

void StopLeftPresses()
{
    ThePresser().Stop();
}
