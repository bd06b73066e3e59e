#include "pressing.h"

#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "../harness/presswitness.h"
#include "neighbours.h"
#include "system.h"

using namespace harness;

namespace {

const LONGLONG kSettleUs = 30000;
// How long before each deadline the reference press stops sleeping and spins.
const LONGLONG kReferenceSpinUs = 5000;

bool s_bScaleAsUnaware = false;

// What an unaware process's points are multiplied by: 1 where the benchmark
// is DPI aware, or the system scales nothing.
double UnawareScale()
{
    if (!s_bScaleAsUnaware || DeclaresDpiAwareness())
        return 1.0;
    HDC hdc = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
    ::ReleaseDC(nullptr, hdc);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

// The reference press's waits: a sleep on a high-resolution timer where the
// system has one (else whole milliseconds at a resolution of 1 ms) until 5 ms
// before the deadline, and a spin on the clock for the rest.
class ReferenceWaiter {
public:
    ReferenceWaiter()
        : m_hTimer(::CreateWaitableTimerExW(nullptr, nullptr, 0x00000002 /* HIGH_RESOLUTION */, TIMER_ALL_ACCESS))
    {
        if (m_hTimer == nullptr)
            m_bFinerResolution = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    }
    ~ReferenceWaiter()
    {
        if (m_hTimer != nullptr)
            ::CloseHandle(m_hTimer);
        if (m_bFinerResolution)
            ::timeEndPeriod(1);
    }
    ReferenceWaiter(const ReferenceWaiter&) = delete;
    ReferenceWaiter& operator=(const ReferenceWaiter&) = delete;

    void WaitUntil(LONGLONG deadlineUs) const
    {
        LONGLONG sleepUs = deadlineUs - kReferenceSpinUs - NowUs();
        if (sleepUs > 0) {
            LARGE_INTEGER due;
            due.QuadPart = -sleepUs * 10;
            if (m_hTimer != nullptr && ::SetWaitableTimer(m_hTimer, &due, 0, nullptr, nullptr, FALSE))
                ::WaitForSingleObject(m_hTimer, INFINITE);
            else
                ::Sleep(static_cast<DWORD>(sleepUs / 1000));
        }
        while (NowUs() < deadlineUs)
            YieldProcessor();
    }

private:
    HANDLE m_hTimer;
    bool m_bFinerResolution = false;
};

double ThreadCpuMsNow()
{
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    auto ticks = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 1e4;
}

// One reference press of holdMs: a click of the secondary button, 30 ms, and
// the primary button held for holdMs, all sent through mouse_event, as the
// program sends its own. False when the window has not seen it within 5 s.
bool SendReferencePress(const GameWindow& game, const ReferenceWaiter& waiter, PressWitness* witness, int holdMs,
                        BusyNeighbours* neighbours, JumpRecord* record, double* cpuMs)
{
    // The primary button, as the program presses it, and the other one for the click.
    const bool swapped = ::GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const DWORD down = swapped ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    const DWORD up = swapped ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    const DWORD clickDown = swapped ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    const DWORD clickUp = swapped ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    size_t clicks = game.Count(WM_RBUTTONUP), ups = game.Count(WM_LBUTTONUP);
    if (neighbours != nullptr)
        neighbours->Burst();
    HANDLE thread = ::GetCurrentThread();
    int priority = ::GetThreadPriority(thread);
    ::SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    double cpuBefore = ThreadCpuMsNow();
    ::mouse_event(clickDown, 0, 0, 0, 0);
    ::mouse_event(clickUp, 0, 0, 0, 0);
    waiter.WaitUntil(NowUs() + kSettleUs);
    LONGLONG downAt = NowUs();
    ::mouse_event(down, 0, 0, 0, 0);
    waiter.WaitUntil(downAt + holdMs * 1000LL);
    ::mouse_event(up, 0, 0, 0, 0);
    *cpuMs += ThreadCpuMsNow() - cpuBefore;
    ::SetThreadPriority(thread, priority);
    if (!game.WaitForCount(WM_LBUTTONUP, ups + 1, 5000) || game.Count(WM_RBUTTONUP) <= clicks)
        return false;
    GameEvent click = game.Events(WM_RBUTTONUP).back();
    GameEvent downEvent = game.Events(WM_LBUTTONDOWN).back(), upEvent = game.Events(WM_LBUTTONUP).back();
    *record = { Source::SendInput, 0, 0, holdMs, (upEvent.atUs - downEvent.atUs) / 1000.0, 0, 0, 0,
                (downEvent.atUs - click.atUs) / 1000.0 };
    if (witness != nullptr) {
        record->hookHoldMs = (witness->UpUs() - witness->DownUs()) / 1000.0;
        record->downPathMs = (downEvent.atUs - witness->DownUs()) / 1000.0;
        record->upPathMs = (upEvent.atUs - witness->UpUs()) / 1000.0;
    }
    return true;
}

}  // namespace

bool DeclaresDpiAwareness()
{
    // "true", "true/pm", "per monitor": any of them sees the screen's pixels
    // on a screen of one scale.
    wchar_t value[64] = L"";
    SIZE_T written = 0;
    if (!::QueryActCtxSettingsW(0, nullptr, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware",
                                value, ARRAYSIZE(value), &written))
        return false;
    return _wcsnicmp(value, L"true", 4) == 0 || _wcsnicmp(value, L"per monitor", 11) == 0;
}

RECT ScreenRect()
{
    return { 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN) };
}

void ScaleAsWindowsWouldForAnUnawareProcess()
{
    s_bScaleAsUnaware = true;
}

POINT WhereThePointLands(POINT pt)
{
    double scale = UnawareScale();
    return { static_cast<LONG>(std::lround(pt.x * scale)), static_cast<LONG>(std::lround(pt.y * scale)) };
}

std::vector<double> HoldErrorsMs(const std::vector<JumpRecord>& records)
{
    std::vector<double> errors;
    for (const JumpRecord& r : records)
        errors.push_back(std::fabs(r.holdMs - r.expectedMs));
    return errors;
}

std::vector<double> HookHoldErrorsMs(const std::vector<JumpRecord>& records)
{
    std::vector<double> errors;
    for (const JumpRecord& r : records)
        errors.push_back(std::fabs(r.hookHoldMs - r.expectedMs));
    return errors;
}

std::vector<double> SettlesMs(const std::vector<JumpRecord>& records)
{
    std::vector<double> settles;
    for (const JumpRecord& r : records)
        settles.push_back(r.settleMs);
    return settles;
}

void MeasureJumps(Program& program, Source source, int jumps, std::mt19937& random, bool witnessed,
                  BusyNeighbours* neighbours, JumpResults* results)
{
    static const struct { const wchar_t* text; double value; } kCoefficients[] = {
        { L"0.3", 0.3 }, { L"1", 1.0 }, { L"1.7", 1.7 }, { L"2.5", 2.5 },
    };
    RECT screen = ScreenRect();
    GameWindow game(screen);
    // Installed after Quorvel's hook, so called before it.
    std::unique_ptr<PressWitness> witness(witnessed ? new PressWitness : nullptr);
    ReferenceWaiter waiter;
    std::uniform_int_distribution<int> distance(0, 1200);
    // Both points to the right of the dialog, which stands at the top left, on
    // the screen as the benchmark sees it.
    const double scale = UnawareScale();
    const int kLeft = 340, kTop = 40;
    int widest = std::max<int>(0, static_cast<int>(screen.right / scale) - 40 - kLeft);
    int tallest = std::max<int>(0, static_cast<int>(screen.bottom / scale) - 24 - kTop);
    for (int i = 0; i < jumps; ++i) {
        const auto& k = kCoefficients[i % 4];
        program.SetCoefficient(k.text);
        int d = distance(random);
        int dx = std::min(d, std::min(900, widest));
        int dy = std::min(tallest, static_cast<int>(std::lround(std::sqrt(static_cast<double>(d) * d - dx * dx))));
        std::uniform_int_distribution<int> row(kTop, kTop + tallest - dy);
        POINT first = { kLeft, row(random) };
        POINT second = { first.x + dx, first.y + dy };
        int expectedMs = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + dy * dy) * k.value);
        if (!IsCovered(program.Dialog()))
            results->covered = false;
        Jump jump;
        auto burst = [&] {
            if (neighbours != nullptr)
                neighbours->Burst();
        };
        if (!MakeJump(program, game, source, WhereThePointLands(first), WhereThePointLands(second), &jump,
                      static_cast<DWORD>(expectedMs) + 5000, burst)) {
            ++results->failed;
            ::SendMessageW(program.Control(1002), BM_CLICK, 0, 0);
            continue;
        }
        JumpRecord record = { source, k.value, d, expectedMs, jump.holdUs / 1000.0, 0, 0, 0, jump.settleUs / 1000.0 };
        if (witness != nullptr) {
            record.hookHoldMs = (witness->UpUs() - witness->DownUs()) / 1000.0;
            record.downPathMs = (jump.downUs - witness->DownUs()) / 1000.0;
            record.upPathMs = (jump.upUs - witness->UpUs()) / 1000.0;
        }
        results->records.push_back(record);
        double timerMs = TimerResolutionMs();
        if (results->finestTimerMs == 0 || timerMs < results->finestTimerMs)
            results->finestTimerMs = timerMs;
        results->coarsestTimerMs = std::max(results->coarsestTimerMs, timerMs);
        if (!program.WaitForStatus(kFirstPointStatus))
            ++results->failed;
        // The program's press thread has let go; the reference presses where it did.
        ::Sleep(20);
        JumpRecord reference;
        if (SendReferencePress(game, waiter, witness.get(), expectedMs, neighbours, &reference,
                               &results->referenceCpuMs))
            results->references.push_back(reference);
        ::Sleep(20);
    }
}
