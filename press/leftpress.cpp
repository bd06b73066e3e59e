#include "leftpress.h"

#include "precisewait.h"
#include "systemtimer.h"

CLeftButtonPresser::CLeftButtonPresser(const Operations& operations)
    : m_operations(operations),
      m_hWork(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_hInterrupt(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    ::InitializeCriticalSection(&m_lock);
}

CLeftButtonPresser::~CLeftButtonPresser()
{
    Stop();
    ::CloseHandle(m_hWork);
    ::CloseHandle(m_hInterrupt);
    ::DeleteCriticalSection(&m_lock);
}

void CLeftButtonPresser::Start()
{
    ::EnterCriticalSection(&m_lock);
    if (m_hThread == nullptr && !m_bStopping) {
        m_hThread = ::CreateThread(nullptr, 0, &CLeftButtonPresser::ThreadProc, this, 0, nullptr);
        // A press that is not let go on time lands the piece elsewhere.
        if (m_hThread != nullptr)
            ::SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    }
    ::LeaveCriticalSection(&m_lock);
}

void CLeftButtonPresser::Queue(int nHoldMs)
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
    ::SetEvent(m_hWork);
}

void CLeftButtonPresser::DropQueued()
{
    while (m_pFirst != nullptr) {
        Press* pNext = m_pFirst->pNext;
        delete m_pFirst;
        m_pFirst = pNext;
    }
    m_pLast = nullptr;
}

void CLeftButtonPresser::Cancel()
{
    ::EnterCriticalSection(&m_lock);
    DropQueued();
    ::SetEvent(m_hInterrupt);
    ::LeaveCriticalSection(&m_lock);
}

void CLeftButtonPresser::Stop()
{
    ::EnterCriticalSection(&m_lock);
    m_bStopping = true;
    DropQueued();
    ::SetEvent(m_hInterrupt);
    HANDLE hThread = m_hThread;
    m_hThread = nullptr;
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

CLeftButtonPresser::Next CLeftButtonPresser::TakeNext(Press* pPress)
{
    ::EnterCriticalSection(&m_lock);
    Next next = Next::Stopping;
    if (!m_bStopping) {
        // A cancel before now has dropped its presses: what is queued came after it.
        ::ResetEvent(m_hInterrupt);
        next = Next::Nothing;
        if (Press* pFirst = m_pFirst) {
            *pPress = *pFirst;
            m_pFirst = pFirst->pNext;
            if (m_pFirst == nullptr)
                m_pLast = nullptr;
            delete pFirst;
            next = Next::Press;
        }
    }
    ::LeaveCriticalSection(&m_lock);
    return next;
}

void CLeftButtonPresser::Run()
{
    if (m_operations.pfnPrepareThread != nullptr)
        m_operations.pfnPrepareThread(m_hInterrupt);
    const HANDLE handles[] = { m_hInterrupt, m_hWork };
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
        // The wait's last stretch does not look at the interrupt, so look now:
        // no press starts once it has been cancelled or the program is ending.
        if (!m_operations.pfnWaitUntil(llStart, m_hInterrupt)
            || ::WaitForSingleObject(m_hInterrupt, 0) == WAIT_OBJECT_0)
            continue;
        // The hold counts from just before the button-down goes out, so that the
        // time the system takes to pass on the down and the up evens out.
        LONGLONG llDown = m_operations.pfnNow();
        m_operations.pfnButtonDown();
        m_operations.pfnWaitUntil(llDown + press.nHoldMs * 1000LL, m_hInterrupt);
        m_operations.pfnButtonUp();
    }
}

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

namespace {

// Used by the press thread alone, which calibrates it before its first press.
CPreciseWaiter& TheWaiter()
{
    static CPreciseWaiter s_waiter({ &QueryMicroseconds, &SleepOrStop });
    return s_waiter;
}

BOOL WaitUntilPrecisely(LONGLONG llDeadline, HANDLE hInterrupt)
{
    return TheWaiter().WaitUntil(llDeadline, hInterrupt);
}

void CalibrateTheWaiter(HANDLE hInterrupt)
{
    TheWaiter().Calibrate(hInterrupt);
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
                                          &WaitUntilPrecisely, &CalibrateTheWaiter });
    return s_presser;
}

// Windows 11 lets the timer of a process whose windows are all covered run
// coarse, and runs a background process at low quality of service; Quorvel's
// window is normally behind the game's. Windows before 8 have no such call,
// and it may fail: the waits are exact either way, only dearer.
void OptOutOfPowerThrottling()
{
    typedef BOOL(WINAPI * SetProcessInformationFn)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    HMODULE hKernel = ::GetModuleHandleW(L"kernel32.dll");
    SetProcessInformationFn pfnSetProcessInformation = hKernel == nullptr ? nullptr
        : reinterpret_cast<SetProcessInformationFn>(::GetProcAddress(hKernel, "SetProcessInformation"));
    if (pfnSetProcessInformation == nullptr)
        return;
    PROCESS_POWER_THROTTLING_STATE state = {};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION | PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
    state.StateMask = 0;
    pfnSetProcessInformation(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof(state));
}

}  // namespace

void StartLeftPresses()
{
    OptOutOfPowerThrottling();
    ThePresser().Start();
}

void QueueLeftPress(int nHoldMs)
{
    ThePresser().Queue(nHoldMs);
}

void CancelLeftPresses()
{
    ThePresser().Cancel();
}

void StopLeftPresses()
{
    ThePresser().Stop();
}
