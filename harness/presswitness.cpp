#include "presswitness.h"

#include "program.h"

namespace harness {

PressWitness* PressWitness::s_self = nullptr;

PressWitness::PressWitness()
{
    m_events.reserve(4096);
    s_self = this;
    m_hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = ::CreateThread(nullptr, 0, &PressWitness::ThreadProc, this, 0, &m_threadId);
    ::WaitForSingleObject(m_hReady, 10000);
}

PressWitness::~PressWitness()
{
    ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    ::WaitForSingleObject(m_hThread, 10000);
    ::CloseHandle(m_hThread);
    ::CloseHandle(m_hReady);
    s_self = nullptr;
}

DWORD WINAPI PressWitness::ThreadProc(LPVOID param)
{
    PressWitness* self = static_cast<PressWitness*>(param);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, &PressWitness::HookProc, ::GetModuleHandleW(nullptr), 0);
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    ::SetEvent(self->m_hReady);
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    ::UnhookWindowsHookEx(hook);
    return 0;
}

LRESULT CALLBACK PressWitness::HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && wParam != WM_MOUSEMOVE && wParam != WM_MOUSEWHEEL && wParam != WM_MOUSEHWHEEL) {
        HookEvent event = { static_cast<UINT>(wParam), NowUs() };
        Locked lock(s_self->m_lock);
        s_self->m_events.push_back(event);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

std::vector<HookEvent> PressWitness::Events() const
{
    Locked lock(m_lock);
    return m_events;
}

LONGLONG PressWitness::LastUs(UINT message) const
{
    Locked lock(m_lock);
    for (auto e = m_events.rbegin(); e != m_events.rend(); ++e)
        if (e->message == message)
            return e->atUs;
    return 0;
}

std::vector<Hold> PressWitness::Holds() const
{
    return HoldsOf(Events(), m_primaryDown, m_primaryUp);
}

}  // namespace harness
