#include "presser.h"

CButtonPresser::CButtonPresser(const Operations& operations)
    : m_operations(operations),
      m_work(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_interrupt(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    ::InitializeCriticalSection(&m_runLock);
    ::InitializeCriticalSection(&m_lock);
}

CButtonPresser::~CButtonPresser()
{
    Stop();
    ::DeleteCriticalSection(&m_lock);
    ::DeleteCriticalSection(&m_runLock);
}

bool CButtonPresser::Start()
{
    if (m_work.Get() == nullptr || m_interrupt.Get() == nullptr)
        return false;
    ::EnterCriticalSection(&m_runLock);
    ::EnterCriticalSection(&m_lock);
    if (m_thread.Get() == nullptr) {
        // The last thread, if any, has ended: the stop it had is over.
        m_bStopping = false;
        m_thread.Reset(::CreateThread(nullptr, 0, &CButtonPresser::ThreadProc, this, 0, nullptr));
        // A press that is not let go on time lands the piece elsewhere.
        if (m_thread.Get() != nullptr)
            ::SetThreadPriority(m_thread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
    }
    bool bRunning = m_thread.Get() != nullptr;
    ::LeaveCriticalSection(&m_lock);
    ::LeaveCriticalSection(&m_runLock);
    return bRunning;
}

void CButtonPresser::Queue(int nHoldMs)
{
    Press* pPress = new Press{ m_operations.pfnNow(), nHoldMs < 0 ? 0 : nHoldMs, nullptr };
    ::EnterCriticalSection(&m_lock);
    if (m_bStopping) {
        delete pPress;
    } else {
        if (m_pLast != nullptr)
            m_pLast->pNext = pPress;
        else
            m_pFirst = pPress;
        m_pLast = pPress;
    }
    ::LeaveCriticalSection(&m_lock);
    ::SetEvent(m_work.Get());
}

void CButtonPresser::DropQueued()
{
    while (m_pFirst != nullptr) {
        Press* pNext = m_pFirst->pNext;
        delete m_pFirst;
        m_pFirst = pNext;
    }
    m_pLast = nullptr;
}

void CButtonPresser::Interrupt(bool bStop)
{
    ::EnterCriticalSection(&m_lock);
    if (bStop)
        m_bStopping = true;
    DropQueued();
    // A press already begun is ended by the event, as its hold waits on it.
    int armed = kArmed;
    m_claim.compare_exchange_strong(armed, kCancelled);
    ::SetEvent(m_interrupt.Get());
    ::LeaveCriticalSection(&m_lock);
}

void CButtonPresser::Cancel()
{
    Interrupt(false);
}

void CButtonPresser::Stop()
{
    ::EnterCriticalSection(&m_runLock);
    Interrupt(true);
    ::EnterCriticalSection(&m_lock);
    COwnedHandle thread(m_thread.Release());
    ::LeaveCriticalSection(&m_lock);
    if (thread.Get() != nullptr)
        ::WaitForSingleObject(thread.Get(), INFINITE);
    ::LeaveCriticalSection(&m_runLock);
}

void CButtonPresser::LetGoOfTheHeldButton()
{
    if (DWORD dwUpFlags = m_heldUpFlags.exchange(0))
        m_operations.pfnSendButton(dwUpFlags);
}

DWORD WINAPI CButtonPresser::ThreadProc(LPVOID lpParameter)
{
    static_cast<CButtonPresser*>(lpParameter)->Run();
    return 0;
}

CButtonPresser::Next CButtonPresser::TakeNext(Press* pPress)
{
    ::EnterCriticalSection(&m_lock);
    Next next = Next::Stopping;
    if (!m_bStopping) {
        // A cancel before now has dropped its presses: what is queued came after it.
        ::ResetEvent(m_interrupt.Get());
        next = Next::Nothing;
        if (Press* pFirst = m_pFirst) {
            *pPress = *pFirst;
            m_pFirst = pFirst->pNext;
            if (m_pFirst == nullptr)
                m_pLast = nullptr;
            delete pFirst;
            m_claim = kArmed;
            next = Next::Press;
        }
    }
    ::LeaveCriticalSection(&m_lock);
    return next;
}

bool CButtonPresser::BeginPress(LONGLONG* pllDown)
{
    // The wait's last stretch does not look at the interrupt, so claim the
    // press now: none begins once it has been cancelled or the program is
    // ending. An atomic, not the event: under Wine a look at an event is a
    // call into the server that every input event passes through, and on a
    // loaded machine the answer came 4 to 6 ms late, after the settle pause
    // had been spun to its end. And no lock: the button-down returns only
    // once every low-level hook of the desktop has seen it, and a cancel on
    // the dialog's thread would wait that long for it.
    int armed = kArmed;
    if (!m_claim.compare_exchange_strong(armed, kBegun))
        return false;
    // The game takes the primary button, which a left-handed player has
    // made the right one; the setting may change while the program runs.
    bool bSwapped = m_operations.pfnButtonsSwapped() != FALSE;
    // Before the down goes out, so that a process ending as it does lets go too.
    m_heldUpFlags = bSwapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    // The hold counts from just before the button-down goes out, so that the
    // time the system takes to pass on the down and the up evens out.
    *pllDown = m_operations.pfnNow();
    m_operations.pfnSendButton(bSwapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    return true;
}

void CButtonPresser::Run()
{
    if (m_operations.pfnPrepareThread != nullptr)
        m_operations.pfnPrepareThread(m_interrupt.Get());
    const HANDLE handles[] = { m_interrupt.Get(), m_work.Get() };
    for (;;) {
        Press press;
        Next next = TakeNext(&press);
        if (next == Next::Stopping)
            return;
        if (next == Next::Nothing) {
            ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            continue;
        }
        // A press asked for while another was held starts when that one ends.
        LONGLONG llStart = press.llAskedAt + kSettleMs * 1000LL;
        LONGLONG llNow = m_operations.pfnNow();
        if (llStart < llNow)
            llStart = llNow;
        LONGLONG llDown;
        if (!m_operations.pfnWaitUntil(llStart, m_interrupt.Get()) || !BeginPress(&llDown))
            continue;
        m_operations.pfnWaitUntil(llDown + press.nHoldMs * 1000LL, m_interrupt.Get());
        // The button that went down, whatever the setting says now.
        LetGoOfTheHeldButton();
    }
}
