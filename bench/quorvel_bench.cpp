// How exact Quorvel's presses are, how soon they start, what its hook adds to
// every mouse event, and how large the exe is. Prints a table; run it under
// Wine on a virtual display with scripts/bench.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * v.size())) - 1)]; };
    return { at(0.50), at(0.99), v.back() };
}

struct JumpResults {
    std::vector<double> holdErrorMs;
    std::vector<double> settleMs;
    int failed = 0;
};

// Jumps of random lengths from 0 to 1200 px at several coefficients.
void MeasureJumps(Source source, int jumps, std::mt19937& random, JumpResults* results)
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
        results->holdErrorMs.push_back(std::fabs(jump.holdUs / 1000.0 - expectedMs));
        results->settleMs.push_back(jump.settleUs / 1000.0);
        if (!program.WaitForStatus(kFirstPointStatus))
            ++results->failed;
    }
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
    LONGLONG start = NowUs();
    for (const INPUT& input : inputs)
        ::SendInput(1, const_cast<INPUT*>(&input), sizeof(INPUT));
    return (NowUs() - start) / 1000.0;
}

double MedianStormMs(int rounds, int moves)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i)
        times.push_back(StormMs(moves));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    int jumpsPerSource = argc > 1 ? atoi(argv[1]) : 100;
    std::mt19937 random(20261230);
    ::SetCursorPos(640, 512);

    JumpResults all;
    for (Source source : { Source::XServer, Source::SendInput }) {
        if (source == Source::XServer && !HaveXServerInput())
            continue;
        JumpResults results;
        MeasureJumps(source, jumpsPerSource, random, &results);
        Stats hold = StatsOf(results.holdErrorMs);
        Stats settle = StatsOf(results.settleMs);
        printf("%-10s jumps %3zu (failed %d)  hold error ms p50 %.3f p99 %.3f max %.3f  settle ms p50 %.2f p99 %.2f\n",
               SourceName(source), results.holdErrorMs.size(), results.failed, hold.p50, hold.p99, hold.max,
               settle.p50, settle.p99);
        all.holdErrorMs.insert(all.holdErrorMs.end(), results.holdErrorMs.begin(), results.holdErrorMs.end());
        all.settleMs.insert(all.settleMs.end(), results.settleMs.begin(), results.settleMs.end());
        all.failed += results.failed;
    }

    // The hook's cost on every mouse event, measured by turns so that the
    // machine's drift touches both alike.
    const int kMoves = 2000, kRounds = 5, kTurns = 3;
    std::vector<double> bareTimes, referenceTimes, quorvelTimes, ratios;
    for (int turn = 0; turn < kTurns; ++turn) {
        bareTimes.push_back(MedianStormMs(kRounds, kMoves));
        HANDLE reference = StartProcess(L"passthrough_hook.exe");
        ::Sleep(1000);
        double withReference = MedianStormMs(kRounds, kMoves);
        Stop(reference);
        double withQuorvel = 0;
        {
            Program program;
            if (program.WaitForDialog())
                withQuorvel = MedianStormMs(kRounds, kMoves);
        }
        referenceTimes.push_back(withReference);
        quorvelTimes.push_back(withQuorvel);
        ratios.push_back(withQuorvel / withReference);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double bare = median(bareTimes), withReference = median(referenceTimes), withQuorvel = median(quorvelTimes);

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(QuorvelPath().c_str(), GetFileExInfoStandard, &attributes);

    Stats hold = StatsOf(all.holdErrorMs);
    Stats settle = StatsOf(all.settleMs);
    printf("\n| figure | value | target |\n|---|---|---|\n");
    printf("| jumps measured (failed) | %zu (%d) | at least 100 |\n", all.holdErrorMs.size(), all.failed);
    printf("| hold error p50 / p99 / max | %.3f / %.3f / %.3f ms | p99 <= 1.0 ms |\n", hold.p50, hold.p99, hold.max);
    printf("| settle delay p50 / p99 | %.2f / %.2f ms | 30 +- 1 ms at p99 |\n", settle.p50, settle.p99);
    printf("| %d mouse moves: no hook / pass-through hook / Quorvel | %.1f / %.1f / %.1f ms | |\n", kMoves, bare,
           withReference, withQuorvel);
    printf("| hook cost, Quorvel / pass-through hook (median of %d turns) | %.3f | <= 1.05 |\n", kTurns, median(ratios));
    printf("| Quorvel.exe size | %lu bytes (%.1f KB) | <= 128 KB |\n", attributes.nFileSizeLow,
           attributes.nFileSizeLow / 1024.0);
    return all.failed == 0 ? 0 : 1;
}
