#include "holdfloor.h"

#include <algorithm>
#include <cmath>

#include "presswitness.h"
#include "program.h"

namespace harness {

bool SendReferencePress(const GameWindow& game, int holdMs)
{
    // The primary button, as the program presses it.
    const bool swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const DWORD down = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    const DWORD up = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    size_t ups = game.Count(WM_LBUTTONUP);
    HANDLE thread = ::GetCurrentThread();
    int priority = ::GetThreadPriority(thread);
    ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    LONGLONG downAt = NowUs();
    ::mouse_event(down, 0, 0, 0, 0);
    while (NowUs() < downAt + holdMs * 1000LL)
        YieldProcessor();
    ::mouse_event(up, 0, 0, 0, 0);
    ::SetThreadPriority(thread, priority);
    return game.WaitForCount(WM_LBUTTONUP, ups + 1, 5000);
}

HoldFloor MeasureHoldFloor(int holdMs, const StallWatch& stalls, int presses)
{
    HoldFloor floor;
    GameWindow game({ 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN) });
    PressWitness witness;
    ::SetCursorPos(900, 600);
    ::Sleep(100);
    for (int tries = 0; tries < 3 * presses && static_cast<int>(floor.atHookMs.size()) < presses; ++tries) {
        if (!SendReferencePress(game, holdMs))
            continue;
        std::vector<GameEvent> downs = game.Events(WM_LBUTTONDOWN), ups = game.Events(WM_LBUTTONUP);
        if (stalls.WorstLateMsDuring(downs.back().atUs, ups.back().atUs) == 0) {
            floor.atWindowMs.push_back((ups.back().atUs - downs.back().atUs) / 1000.0 - holdMs);
            floor.atHookMs.push_back((witness.UpUs() - witness.DownUs()) / 1000.0 - holdMs);
        }
        ::Sleep(10);
    }
    return floor;
}

StallWatch::StallWatch()
{
    m_hStop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = ::CreateThread(nullptr, 0, &StallWatch::ThreadProc, this, 0, nullptr);
}

StallWatch::~StallWatch()
{
    ::SetEvent(m_hStop);
    ::WaitForSingleObject(m_hThread, 10000);
    ::CloseHandle(m_hThread);
    ::CloseHandle(m_hStop);
}

DWORD WINAPI StallWatch::ThreadProc(LPVOID param)
{
    StallWatch* self = static_cast<StallWatch*>(param);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    const DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
    const LONGLONG kWaitUs = 1000;
    const HANDLE handles[] = { self->m_hStop, timer };
    for (;;) {
        LARGE_INTEGER due;
        due.QuadPart = -kWaitUs * 10;
        LONGLONG dueUs = NowUs() + kWaitUs;
        ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        if (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            break;
        // Under Wine a timer's wake is a millisecond late as a rule: only
        // more than that is a stall.
        LONGLONG wokeUs = NowUs();
        if (wokeUs - dueUs > 2000) {
            Locked lock(self->m_lock);
            self->m_lateWakes.push_back({ dueUs, wokeUs });
        }
    }
    ::CloseHandle(timer);
    return 0;
}

double StallWatch::WorstLateMsDuring(LONGLONG fromUs, LONGLONG toUs) const
{
    Locked lock(m_lock);
    LONGLONG worstUs = 0;
    for (const LateWake& wake : m_lateWakes)
        if (wake.dueUs - 1000 < toUs && wake.wokeUs > fromUs)
            worstUs = std::max(worstUs, wake.wokeUs - wake.dueUs);
    return worstUs / 1000.0;
}

double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double WorstOf(const std::vector<double>& errorsMs)
{
    double worst = 0;
    for (double e : errorsMs)
        worst = std::max(worst, std::fabs(e));
    return worst;
}

}  // namespace harness
