#include "tickthread.h"

#include "../harness/program.h"

using harness::NowUs;

CoarseTickThread::CoarseTickThread()
    : m_tick(::CreateEventW(nullptr, TRUE, FALSE, kCoarseTickEventName)),
      m_stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (m_tick.Get() == nullptr || m_stop.Get() == nullptr)
        return;
    m_thread.Reset(::CreateThread(nullptr, 0, &CoarseTickThread::ThreadProc, this, 0, nullptr));
    if (m_thread.Get() != nullptr)
        ::SetThreadPriority(m_thread.Get(), THREAD_PRIORITY_TIME_CRITICAL);
}

CoarseTickThread::~CoarseTickThread()
{
    if (m_thread.Get() == nullptr)
        return;
    ::SetEvent(m_stop.Get());
    ::WaitForSingleObject(m_thread.Get(), INFINITE);
}

DWORD WINAPI CoarseTickThread::ThreadProc(LPVOID param)
{
    CoarseTickThread* self = static_cast<CoarseTickThread*>(param);
    // Sleeps to 2 ms before each tick, which a millisecond's wait under Wine
    // wakes well within, and spins from there.
    const LONGLONG kSpinUs = 2000;
    for (;;) {
        LONGLONG tickUs = (NowUs() / kCoarseTickUs + 1) * kCoarseTickUs;
        LONGLONG sleepUs = tickUs - kSpinUs - NowUs();
        if (sleepUs > 0 && ::WaitForSingleObject(self->m_stop.Get(), static_cast<DWORD>(sleepUs / 1000)) != WAIT_TIMEOUT)
            return 0;
        while (NowUs() < tickUs)
            YieldProcessor();
        // A manual-reset event set and reset: every wait on it then ends,
        // and none that begins after.
        ::SetEvent(self->m_tick.Get());
        ::ResetEvent(self->m_tick.Get());
    }
}
