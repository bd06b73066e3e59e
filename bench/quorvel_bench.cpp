// How exact Quorvel's presses are, how soon they start, what its hook adds to
// every mouse event, and how large the exe is. Prints a table; run it under
// Wine on a virtual display with scripts/bench.
#include <windows.h>

#include <tlhelp32.h>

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
void MeasureJumps(Program& program, Source source, int jumps, std::mt19937& random, bool witnessed,
                  JumpResults* results)
{
    static const struct { const wchar_t* text; double value; } kCoefficients[] = {
        { L"0.3", 0.3 }, { L"1", 1.0 }, { L"1.7", 1.7 }, { L"2.5", 2.5 },
    };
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
std::vector<double> FloorOfHoldError(int presses, std::mt19937& random)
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
    return errors;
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
// to a storm's time, so the fastest shows best what each event costs. The
// pointer stays off the dialog, whose window would otherwise see every move.
double FastestStormMs(int rounds, int moves)
{
    ::SetCursorPos(900, 600);
    double fastest = StormMs(moves);
    for (int i = 1; i < rounds; ++i)
        fastest = std::min(fastest, StormMs(moves));
    return fastest;
}

void Stop(HANDLE process)
{
    ::TerminateProcess(process, 0);
    ::WaitForSingleObject(process, 5000);
    ::CloseHandle(process);
}

double ThreadCpuMs(HANDLE thread)
{
    FILETIME created, exited, kernel, user;
    if (!::GetThreadTimes(thread, &created, &exited, &kernel, &user))
        return 0;
    auto ms = [](const FILETIME& t) { return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4; };
    return ms(kernel) + ms(user);
}

// Processor time of each thread of the process, user and kernel, in
// milliseconds, in the order Wine numbers them, which is the order they started
// in: the dialog's, the press thread, the hook's. (Wine's GetProcessTimes for
// another process gives 100 ms and more in 10 s where its threads had none.)
std::vector<double> ThreadCpuMs(DWORD processId)
{
    std::vector<std::pair<DWORD, double>> threads;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry = { sizeof(entry) };
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId)
            continue;
        HANDLE thread = ::OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        threads.push_back({ entry.th32ThreadID, thread != nullptr ? ThreadCpuMs(thread) : 0 });
        if (thread != nullptr)
            ::CloseHandle(thread);
    }
    ::CloseHandle(snapshot);
    std::sort(threads.begin(), threads.end());
    std::vector<double> times;
    for (const auto& t : threads)
        times.push_back(t.second);
    return times;
}

// The latest of 40 waits of 1 to 30 ms on a high-resolution timer, as the
// program's waits on this system, in milliseconds.
double TimerLatenessMs()
{
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0x00000002, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        return 0;
    double latest = 0;
    static const int kWaitsUs[] = { 1000, 2500, 5300, 13700, 30000 };
    for (int i = 0; i < 40; ++i) {
        int waitUs = kWaitsUs[i % 5];
        LARGE_INTEGER due;
        due.QuadPart = -10LL * waitUs;
        LONGLONG start = NowUs();
        ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        ::WaitForSingleObject(timer, INFINITE);
        latest = std::max(latest, (NowUs() - start - waitUs) / 1000.0);
    }
    ::CloseHandle(timer);
    return latest;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Mode {
    const char* name;
    const wchar_t* exe;
    double timerLatenessMs;  // how late the program's timed waits wake, at worst
};

struct ModeResults {
    std::vector<double> floorErrors;  // with the program running
    JumpResults jumps;
    double idleCpuMs = 0;  // over 10 s
    double cpuPerJumpMs = 0;
    double pressThreadCpuPerJumpMs = 0;
    std::vector<double> ratios;
    double bare = 0, reference = 0, quorvel = 0;  // medians over the turns
    double fastestRatio = 0;  // the program's fastest storm over the pass-through hook's
};

const int kFloorPresses = 100;
const int kMoves = 2000, kRounds = 9, kTurns = 9;
const DWORD kIdleMs = 10000;

void RunMode(const Mode& mode, int jumpsPerSource, bool witnessed, std::mt19937& random, ModeResults* results)
{
    printf("\n== %s: %ls\n", mode.name, mode.exe);
    {
        Program program(mode.exe);
        if (program.WaitForDialog()) {
            // The press thread learns the system's timer first.
            ::Sleep(1000);
            ::SetCursorPos(900, 600);
            std::vector<double> idleBefore = ThreadCpuMs(program.ProcessId());
            WaitUntil([] { return false; }, kIdleMs);
            std::vector<double> idleAfter = ThreadCpuMs(program.ProcessId());
            printf("idle CPU by thread (ms in %lu s):", kIdleMs / 1000);
            for (size_t i = 0; i < idleAfter.size() && i < idleBefore.size(); ++i) {
                printf(" %.1f", idleAfter[i] - idleBefore[i]);
                results->idleCpuMs += idleAfter[i] - idleBefore[i];
            }
            printf("\n");
            results->floorErrors = FloorOfHoldError(kFloorPresses, random);
            std::vector<double> threadsBefore = ThreadCpuMs(program.ProcessId());
            for (Source source : { Source::XServer, Source::SendInput }) {
                if (source == Source::XServer && !HaveXServerInput())
                    continue;
                JumpResults sourceResults;
                MeasureJumps(program, source, jumpsPerSource, random, witnessed, &sourceResults);
                Stats hold = StatsOf(HoldErrorsMs(sourceResults.records));
                Stats settle = StatsOf(SettlesMs(sourceResults.records));
                printf("%-10s jumps %3zu (failed %d)  hold error ms p50 %.3f p99 %.3f max %.3f  settle ms p50 %.2f "
                       "p99 %.2f\n",
                       SourceName(source), sourceResults.records.size(), sourceResults.failed, hold.p50, hold.p99,
                       hold.max, settle.p50, settle.p99);
                results->jumps.failed += sourceResults.failed;
                results->jumps.records.insert(results->jumps.records.end(), sourceResults.records.begin(),
                                              sourceResults.records.end());
            }
            if (!results->jumps.records.empty()) {
                double jumps = static_cast<double>(results->jumps.records.size());
                std::vector<double> threadsAfter = ThreadCpuMs(program.ProcessId());
                printf("CPU per jump by thread (ms):");
                for (size_t i = 0; i < threadsAfter.size() && i < threadsBefore.size(); ++i) {
                    printf(" %.2f", (threadsAfter[i] - threadsBefore[i]) / jumps);
                    results->cpuPerJumpMs += (threadsAfter[i] - threadsBefore[i]) / jumps;
                }
                printf("\n");
                if (threadsAfter.size() >= 2 && threadsBefore.size() >= 2)
                    results->pressThreadCpuPerJumpMs = (threadsAfter[1] - threadsBefore[1]) / jumps;
            }
        } else {
            results->jumps.failed += 2 * jumpsPerSource;
        }
    }
    Stats floor = StatsOf(results->floorErrors);
    printf("floor with the program running: p50 %.3f p99 %.3f max %.3f ms; idle CPU %.1f ms in %lu s; CPU per "
           "jump %.2f ms\n",
           floor.p50, floor.p99, floor.max, results->idleCpuMs, kIdleMs / 1000, results->cpuPerJumpMs);

    if (witnessed) {
        std::vector<JumpRecord> worst = results->jumps.records;
        std::sort(worst.begin(), worst.end(), [](const JumpRecord& a, const JumpRecord& b) {
            return std::fabs(a.holdMs - a.expectedMs) > std::fabs(b.holdMs - b.expectedMs);
        });
        printf("worst jumps: source k distance expected | hold at window, at hook | down, up hook to window | settle (ms)\n");
        for (size_t i = 0; i < worst.size() && i < 12; ++i) {
            const JumpRecord& r = worst[i];
            printf("%-10s %.1f %4d %5d | %9.3f %9.3f | %6.3f %6.3f | %6.2f\n", SourceName(r.source), r.k,
                   r.distance, r.expectedMs, r.holdMs, r.hookHoldMs, r.downPathMs, r.upPathMs, r.settleMs);
        }
        std::vector<double> hookErrors, pathErrors, downPaths, upPaths;
        for (const JumpRecord& r : results->jumps.records) {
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
    std::vector<double> bareTimes, referenceTimes, quorvelTimes;
    auto withReference = [&] {
        HANDLE reference = StartBesideUs(L"passthrough_hook.exe");
        ::Sleep(1000);
        double ms = FastestStormMs(kRounds, kMoves);
        Stop(reference);
        return ms;
    };
    auto withQuorvel = [&] {
        Program program(mode.exe);
        return program.WaitForDialog() ? FastestStormMs(kRounds, kMoves) : 0.0;
    };
    printf("hook cost by turns, fastest of %d storms: no hook / pass-through / program (ms), ratio\n", kRounds);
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
        results->ratios.push_back(quorvel / reference);
        printf("turn %d: %.1f / %.1f / %.1f  %.3f\n", turn + 1, bare, reference, quorvel, results->ratios.back());
    }
    results->bare = Median(bareTimes);
    results->reference = Median(referenceTimes);
    results->quorvel = Median(quorvelTimes);
    results->fastestRatio = *std::min_element(quorvelTimes.begin(), quorvelTimes.end())
        / *std::min_element(referenceTimes.begin(), referenceTimes.end());
}

// The spin that a wait needs where timed waits wake up to latenessMs late:
// the program spins from that lateness and a quarter more, plus 0.25 ms,
// before each deadline; a jump waits twice, for the settle pause and the hold.
double SpinCalledForPerJumpMs(double latenessMs)
{
    return 2 * (latenessMs * 1.25 + 0.25);
}

// Each series' hold errors in ascending order with the share of jumps up to
// each, as blocks that gnuplot's "index" picks.
void WriteDistributions(const char* path, const std::vector<std::pair<std::string, std::vector<double>>>& series)
{
    FILE* file = fopen(path, "w");
    if (file == nullptr)
        return;
    for (const auto& s : series) {
        std::vector<double> v = s.second;
        std::sort(v.begin(), v.end());
        fprintf(file, "# %s\n", s.first.c_str());
        for (size_t i = 0; i < v.size(); ++i)
            fprintf(file, "%.4f %.4f\n", std::max(v[i], 0.001), (i + 1.0) / v.size());
        fprintf(file, "\n\n");
    }
    fclose(file);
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

    std::vector<double> floorAlone = FloorOfHoldError(kFloorPresses, random);
    Stats floor = StatsOf(floorAlone);
    printf("floor: hold error of %d presses sent by the benchmark, no program running, ms p50 %.3f p99 %.3f max "
           "%.3f\n",
           kFloorPresses, floor.p50, floor.p99, floor.max);

    double lateness = TimerLatenessMs();
    const Mode kModes[] = {
        { "normal", L"Quorvel.exe", lateness },
        // Every timed wait ends on the next 15.625 ms tick: it wakes up to a tick late.
        { "coarse timer", L"QuorvelCoarseTimer.exe", 15.625 + lateness },
    };
    ModeResults results[2];
    int failed = 0;
    std::vector<std::pair<std::string, std::vector<double>>> series;
    for (int m = 0; m < 2; ++m) {
        RunMode(kModes[m], jumpsPerSource, witnessed, random, &results[m]);
        failed += results[m].jumps.failed;
        series.push_back({ std::string(kModes[m].name) + ": Quorvel", HoldErrorsMs(results[m].jumps.records) });
        series.push_back({ std::string(kModes[m].name) + ": floor", results[m].floorErrors });
    }
    WriteDistributions("hold-errors.dat", series);

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(QuorvelPath().c_str(), GetFileExInfoStandard, &attributes);

    printf("\n| figure | normal | coarse timer (15.625 ms ticks) | target |\n|---|---|---|---|\n");
    auto row = [&](const char* figure, const std::string& a, const std::string& b, const char* target) {
        printf("| %s | %s | %s | %s |\n", figure, a.c_str(), b.c_str(), target);
    };
    auto text = [](const char* format, auto... values) {
        char buffer[160];
        snprintf(buffer, sizeof(buffer), format, values...);
        return std::string(buffer);
    };
    std::string cell[2][10];
    for (int m = 0; m < 2; ++m) {
        const ModeResults& r = results[m];
        Stats hold = StatsOf(HoldErrorsMs(r.jumps.records));
        Stats settle = StatsOf(SettlesMs(r.jumps.records));
        Stats floorWith = StatsOf(r.floorErrors);
        cell[m][0] = text("%zu (%d)", r.jumps.records.size(), r.jumps.failed);
        cell[m][1] = text("%.3f / %.3f / %.3f ms", hold.p50, hold.p99, hold.max);
        cell[m][2] = text("%.3f / %.3f / %.3f ms", floorWith.p50, floorWith.p99, floorWith.max);
        cell[m][3] = text("%+.3f ms", hold.p99 - floorWith.p99);
        cell[m][4] = text("%.2f / %.2f ms", settle.p50, settle.p99);
        cell[m][5] = text("%.3f (%.3f - %.3f)", Median(r.ratios), *std::min_element(r.ratios.begin(), r.ratios.end()),
                          *std::max_element(r.ratios.begin(), r.ratios.end()));
        cell[m][9] = text("%.3f", r.fastestRatio);
        cell[m][6] = text("%.1f / %.1f / %.1f ms", r.bare, r.reference, r.quorvel);
        cell[m][7] = text("%.1f ms in %lu s", r.idleCpuMs, kIdleMs / 1000);
        cell[m][8] = text("%.2f ms, of it the press thread %.2f ms (spin called for: up to %.2f ms)", r.cpuPerJumpMs,
                          r.pressThreadCpuPerJumpMs, SpinCalledForPerJumpMs(kModes[m].timerLatenessMs));
    }
    row("jumps measured (failed)", cell[0][0], cell[1][0], "at least 100");
    row("hold error p50 / p99 / max", cell[0][1], cell[1][1], "");
    row("floor: presses sent by the benchmark itself with the program running, p50 / p99 / max", cell[0][2],
        cell[1][2], "");
    row("hold error p99 - floor p99", cell[0][3], cell[1][3], "<= 0.3 ms");
    row("settle delay p50 / p99", cell[0][4], cell[1][4], "p99 <= 31 ms");
    row("hook cost, program / pass-through hook: median of 9 turns (range)", cell[0][5], cell[1][5], "<= 1.05");
    row("hook cost, fastest storm of the program / of the pass-through hook, over all turns", cell[0][9],
        cell[1][9], "<= 1.05");
    row("2000 mouse moves, medians: no hook / pass-through hook / program", cell[0][6], cell[1][6], "");
    row("CPU time idle", cell[0][7], cell[1][7], "about 0");
    row("CPU time per jump (the rest is mostly the dialog answering the benchmark's looks at its status)",
        cell[0][8], cell[1][8], "press thread: no more than the spin called for");
    printf("| floor with no program running, p50 / p99 / max | %.3f / %.3f / %.3f ms | | |\n", floor.p50, floor.p99,
           floor.max);
    printf("| timed waits of 1 to 30 ms on a high-resolution timer: latest wake | %.3f ms late | | |\n", lateness);
    printf("| Quorvel.exe size | %lu bytes (%.1f KB) | | <= 128 KB |\n", attributes.nFileSizeLow,
           attributes.nFileSizeLow / 1024.0);
    return failed == 0 ? 0 : 1;
}
