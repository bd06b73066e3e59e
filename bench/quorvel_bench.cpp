// How exact Quorvel's presses are, how soon they start, what its hook adds to
// every mouse event, and how large the exe is. Prints a table; run it under
// Wine on a virtual display with scripts/bench.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/e2e/harness.h"

using namespace e2e;

namespace {

struct Stats {
    double p50, p99, max;
};

Stats StatsOf(std::vector<double> v)
{
    if (v.empty())
        return { 0, 0, 0 };
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * v.size())) - 1)]; };
    return { at(0.50), at(0.99), v.back() };
}

// Sees the left presses as the system passes them on, before they reach the
// window: the hold measured here minus the one at the window is the share of
// the way to the window.
class PressWitness {
public:
    PressWitness()
    {
        s_self = this;
        m_hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_hThread = ::CreateThread(nullptr, 0, &PressWitness::ThreadProc, this, 0, &m_threadId);
        ::WaitForSingleObject(m_hReady, 10000);
    }
    ~PressWitness()
    {
        ::PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        ::WaitForSingleObject(m_hThread, 10000);
        ::CloseHandle(m_hThread);
        ::CloseHandle(m_hReady);
        s_self = nullptr;
    }
    // The last injected left down and up seen.
    LONGLONG DownUs() const { return m_downUs; }
    LONGLONG UpUs() const { return m_upUs; }

private:
    static DWORD WINAPI ThreadProc(LPVOID)
    {
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, &PressWitness::HookProc, ::GetModuleHandleW(nullptr), 0);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        ::SetEvent(s_self->m_hReady);
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
            ::DispatchMessageW(&msg);
        ::UnhookWindowsHookEx(hook);
        return 0;
    }
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HC_ACTION) {
            if (wParam == WM_LBUTTONDOWN)
                s_self->m_downUs = NowUs();
            else if (wParam == WM_LBUTTONUP)
                s_self->m_upUs = NowUs();
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static PressWitness* s_self;
    HANDLE m_hThread = nullptr;
    HANDLE m_hReady = nullptr;
    DWORD m_threadId = 0;
    volatile LONGLONG m_downUs = 0;
    volatile LONGLONG m_upUs = 0;
};
PressWitness* PressWitness::s_self = nullptr;

struct JumpRecord {
    Source source;
    double k;
    int distance;
    int expectedMs;
    double holdMs;        // at the window
    double hookHoldMs;    // as the system passes the down and up on
    double downPathMs;    // from there to the window
    double upPathMs;
    double settleMs;
};

struct JumpResults {
    std::vector<JumpRecord> records;
    int failed = 0;
};

std::vector<double> HoldErrorsMs(const std::vector<JumpRecord>& records)
{
    std::vector<double> errors;
    for (const JumpRecord& r : records)
        errors.push_back(std::fabs(r.holdMs - r.expectedMs));
    return errors;
}

std::vector<double> SettlesMs(const std::vector<JumpRecord>& records)
{
    std::vector<double> settles;
    for (const JumpRecord& r : records)
        settles.push_back(r.settleMs);
    return settles;
}

// Jumps of random lengths from 0 to 1200 px at several coefficients.
void MeasureJumps(Source source, int jumps, std::mt19937& random, bool witnessed, JumpResults* results)
{
    static const struct { const wchar_t* text; double value; } kCoefficients[] = {
        { L"0.3", 0.3 }, { L"1", 1.0 }, { L"1.7", 1.7 }, { L"2.5", 2.5 },
    };
    Program program;
    if (!program.WaitForDialog()) {
        results->failed += jumps;
        return;
    }
    GameWindow game;
    // Installed after Quorvel's hook, so called before it.
    std::unique_ptr<PressWitness> witness(witnessed ? new PressWitness : nullptr);
    std::uniform_int_distribution<int> distance(0, 1200);
    for (int i = 0; i < jumps; ++i) {
        const auto& k = kCoefficients[i % 4];
        program.SetCoefficient(k.text);
        // Both points to the right of the dialog, which stands at the top left.
        int d = distance(random);
        int dx = std::min(d, 900);
        int dy = static_cast<int>(std::lround(std::sqrt(static_cast<double>(d) * d - dx * dx)));
        std::uniform_int_distribution<int> row(40, 1000 - dy);
        POINT first = { 340, row(random) };
        POINT second = { first.x + dx, first.y + dy };
        int expectedMs = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + dy * dy) * k.value);
        Jump jump;
        if (!MakeJump(program, game, source, first, second, &jump, static_cast<DWORD>(expectedMs) + 5000)) {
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
        if (!program.WaitForStatus(kFirstPointStatus))
            ++results->failed;
    }
}

// The floor under the hold error: presses of random lengths sent by the
// benchmark itself from a thread that spins on the clock, measured at the same
// window. With Quorvel running, its hook is in their way too.
Stats FloorOfHoldError(int presses, std::mt19937& random)
{
    GameWindow game;
    ::SetCursorPos(900, 600);
    ::Sleep(200);
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    std::uniform_int_distribution<int> holdMs(0, 300);
    std::vector<double> errors;
    for (int i = 0; i < presses; ++i) {
        size_t ups = game.Count(WM_LBUTTONUP);
        int hold = holdMs(random);
        LONGLONG down = NowUs();
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        while (NowUs() < down + hold * 1000LL)
            YieldProcessor();
        SendMouse(MOUSEEVENTF_LEFTUP);
        if (!game.WaitForCount(WM_LBUTTONUP, ups + 1, 5000))
            continue;
        std::vector<GameEvent> downs = game.Events(WM_LBUTTONDOWN), upEvents = game.Events(WM_LBUTTONUP);
        errors.push_back(std::fabs((upEvents.back().atUs - downs.back().atUs) / 1000.0 - hold));
        ::Sleep(20);
    }
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    return StatsOf(errors);
}

// Milliseconds that a storm of mouse moves takes to go through SendInput.
double StormMs(int moves)
{
    std::vector<INPUT> inputs(moves);
    for (int i = 0; i < moves; ++i) {
        inputs[i].type = INPUT_MOUSE;
        inputs[i].mi.dwFlags = MOUSEEVENTF_MOVE;
        inputs[i].mi.dx = (i % 2 == 0) ? 1 : -1;
    }
    // Under Wine the moves a thread sends while no hook is installed leave it
    // work that it does only when it next looks at its messages; until then
    // every move it sends through a hook takes longer, the more so the more it
    // sent before (10,000 moves made the next storm through a hook 70% slower).
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    LONGLONG start = NowUs();
    for (const INPUT& input : inputs)
        ::SendInput(1, const_cast<INPUT*>(&input), sizeof(INPUT));
    return (NowUs() - start) / 1000.0;
}

// The fastest of several storms: whatever else the machine does only ever adds
// to a storm's time, so the fastest shows best what each event costs.
double FastestStormMs(int rounds, int moves)
{
    double fastest = StormMs(moves);
    for (int i = 1; i < rounds; ++i)
        fastest = std::min(fastest, StormMs(moves));
    return fastest;
}

HANDLE StartProcess(const std::wstring& exe)
{
    std::wstring path = ExeDirectory() + L"\\" + exe;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

void Stop(HANDLE process)
{
    ::TerminateProcess(process, 0);
    ::WaitForSingleObject(process, 5000);
    ::CloseHandle(process);
}

}  // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);  // each figure shows as soon as it is known
    int jumpsPerSource = argc > 1 ? atoi(argv[1]) : 100;
    // "witness": also time the presses in a hook of our own and list the worst jumps.
    bool witnessed = argc > 2 && strcmp(argv[2], "witness") == 0;
    std::mt19937 random(20261230);
    ::SetCursorPos(640, 512);

    const int kFloorPresses = 100;
    Stats floorAlone = FloorOfHoldError(kFloorPresses, random);
    Stats floorWithQuorvel = {};
    {
        Program program;
        if (program.WaitForDialog())
            floorWithQuorvel = FloorOfHoldError(kFloorPresses, random);
    }
    printf("floor: hold error of %d presses sent by the benchmark, ms p50 %.3f p99 %.3f max %.3f; with Quorvel "
           "running p50 %.3f p99 %.3f max %.3f\n",
           kFloorPresses, floorAlone.p50, floorAlone.p99, floorAlone.max, floorWithQuorvel.p50, floorWithQuorvel.p99,
           floorWithQuorvel.max);

    JumpResults all;
    for (Source source : { Source::XServer, Source::SendInput }) {
        if (source == Source::XServer && !HaveXServerInput())
            continue;
        JumpResults results;
        MeasureJumps(source, jumpsPerSource, random, witnessed, &results);
        Stats hold = StatsOf(HoldErrorsMs(results.records));
        Stats settle = StatsOf(SettlesMs(results.records));
        printf("%-10s jumps %3zu (failed %d)  hold error ms p50 %.3f p99 %.3f max %.3f  settle ms p50 %.2f p99 %.2f\n",
               SourceName(source), results.records.size(), results.failed, hold.p50, hold.p99, hold.max,
               settle.p50, settle.p99);
        all.failed += results.failed;
        all.records.insert(all.records.end(), results.records.begin(), results.records.end());
    }
    if (witnessed) {
        std::vector<JumpRecord> worst = all.records;
        std::sort(worst.begin(), worst.end(), [](const JumpRecord& a, const JumpRecord& b) {
            return std::fabs(a.holdMs - a.expectedMs) > std::fabs(b.holdMs - b.expectedMs);
        });
        printf("\nworst jumps: source k distance expected | hold at window, at hook | down, up hook to window | settle (ms)\n");
        for (size_t i = 0; i < worst.size() && i < 12; ++i) {
            const JumpRecord& r = worst[i];
            printf("%-10s %.1f %4d %5d | %9.3f %9.3f | %6.3f %6.3f | %6.2f\n", SourceName(r.source), r.k,
                   r.distance, r.expectedMs, r.holdMs, r.hookHoldMs, r.downPathMs, r.upPathMs, r.settleMs);
        }
        std::vector<double> hookErrors, pathErrors, downPaths, upPaths;
        for (const JumpRecord& r : all.records) {
            hookErrors.push_back(std::fabs(r.hookHoldMs - r.expectedMs));
            pathErrors.push_back(std::fabs(r.holdMs - r.hookHoldMs));
            downPaths.push_back(r.downPathMs);
            upPaths.push_back(r.upPathMs);
        }
        if (!hookErrors.empty()) {
            Stats atHook = StatsOf(hookErrors), path = StatsOf(pathErrors);
            Stats down = StatsOf(downPaths), up = StatsOf(upPaths);
            printf("hold error at hook p50 %.3f p99 %.3f max %.3f; window - hook p50 %.3f p99 %.3f max %.3f\n",
                   atHook.p50, atHook.p99, atHook.max, path.p50, path.p99, path.max);
            printf("hook to window: down p50 %.3f p99 %.3f max %.3f; up p50 %.3f p99 %.3f max %.3f\n", down.p50,
                   down.p99, down.max, up.p50, up.p99, up.max);
        }
    }

    // The hook's cost on every mouse event, measured by turns, in turn order
    // ABBA, so that the machine's drift touches both alike.
    const int kMoves = 2000, kRounds = 9, kTurns = 9;
    std::vector<double> bareTimes, referenceTimes, quorvelTimes, ratios;
    auto withReference = [&] {
        HANDLE reference = StartProcess(L"passthrough_hook.exe");
        ::Sleep(1000);
        double ms = FastestStormMs(kRounds, kMoves);
        Stop(reference);
        return ms;
    };
    auto withQuorvel = [&] {
        Program program;
        return program.WaitForDialog() ? FastestStormMs(kRounds, kMoves) : 0.0;
    };
    printf("\nhook cost by turns, fastest of %d storms: no hook / pass-through / Quorvel (ms), ratio\n", kRounds);
    for (int turn = 0; turn < kTurns; ++turn) {
        double bare = FastestStormMs(kRounds, kMoves);
        double reference, quorvel;
        if (turn % 2 == 0) {
            reference = withReference();
            quorvel = withQuorvel();
        } else {
            quorvel = withQuorvel();
            reference = withReference();
        }
        bareTimes.push_back(bare);
        referenceTimes.push_back(reference);
        quorvelTimes.push_back(quorvel);
        ratios.push_back(quorvel / reference);
        printf("turn %d: %.1f / %.1f / %.1f  %.3f\n", turn + 1, bare, reference, quorvel, ratios.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double bare = median(bareTimes), reference = median(referenceTimes), quorvel = median(quorvelTimes);
    double lowestRatio = *std::min_element(ratios.begin(), ratios.end());
    double highestRatio = *std::max_element(ratios.begin(), ratios.end());

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(QuorvelPath().c_str(), GetFileExInfoStandard, &attributes);

    Stats hold = StatsOf(HoldErrorsMs(all.records));
    Stats settle = StatsOf(SettlesMs(all.records));
    printf("\n| figure | value | target |\n|---|---|---|\n");
    printf("| jumps measured (failed) | %zu (%d) | at least 100 |\n", all.records.size(), all.failed);
    printf("| hold error p50 / p99 / max | %.3f / %.3f / %.3f ms | p99 <= 1.0 ms |\n", hold.p50, hold.p99, hold.max);
    printf("| floor: %d presses sent by the benchmark itself, hold error p50 / p99 / max | %.3f / %.3f / %.3f ms | |\n",
           kFloorPresses, floorAlone.p50, floorAlone.p99, floorAlone.max);
    printf("| — the same with Quorvel running (its hook in their way) | %.3f / %.3f / %.3f ms | |\n",
           floorWithQuorvel.p50, floorWithQuorvel.p99, floorWithQuorvel.max);
    printf("| settle delay p50 / p99 | %.2f / %.2f ms | 30 +- 1 ms at p99 |\n", settle.p50, settle.p99);
    printf("| %d mouse moves: no hook / pass-through hook / Quorvel | %.1f / %.1f / %.1f ms | |\n", kMoves, bare,
           reference, quorvel);
    printf("| hook cost, Quorvel / pass-through hook: median of %d turns (range) | %.3f (%.3f - %.3f) | <= 1.05 |\n",
           kTurns, median(ratios), lowestRatio, highestRatio);
    printf("| Quorvel.exe size | %lu bytes (%.1f KB) | <= 128 KB |\n", attributes.nFileSizeLow,
           attributes.nFileSizeLow / 1024.0);
    return all.failed == 0 ? 0 : 1;
}
