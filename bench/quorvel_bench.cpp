// How exact Quorvel's presses are, how soon they start, what its hook adds to
// every mouse event, how much processor time it takes and how large the exe
// is. Prints a table and writes it to quorvel-bench.md, with a short
// quorvel-bench-report.txt to attach to a report and quorvel-bench.html, a
// page that shows the holds. Under Wine scripts/bench
// runs it on a virtual display; on Windows it runs as it is, beside Quorvel.exe.
//
// quorvel_bench.exe [JUMPS] [witness] [no-x] [quick] [coarse-timer] [only=MODE]
//   JUMPS         jumps per input source and mode, 100 unless given (10 with quick)
//   witness       also time each press in a hook of the benchmark's own, and list the worst jumps
//   no-x          SendInput alone, as on Windows, even where the X server could send input
//   quick         a short run that only shows that every part works: no figure means much
//   coarse-timer  the modes of bench-tools\QuorvelCoarseTimer.exe too, where it lies beside the benchmark
//   only=MODE     that mode alone, its name written with dashes, as "only=normal-loaded"
//   unaware-scaled  for a test: points placed as Windows places those of a process that is
//                 not DPI aware on a scaled screen, where the system does not scale them
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../harness/harness.h"
#include "figures.h"
#include "hookcost.h"
#include "neighbours.h"
#include "page.h"
#include "pressing.h"
#include "system.h"
#include "tickthread.h"
#include "verdict.h"

using namespace harness;

namespace {

struct Options {
    int jumpsPerSource = 0;  // 100, or 10 in a quick run, unless given
    bool witnessed = false;
    bool xServer = true;
    bool quick = false;
    bool coarseTimer = false;
    std::string only;  // a mode's name with dashes, or all of them
};

const wchar_t kCoarseTimerExe[] = L"bench-tools\\QuorvelCoarseTimer.exe";

struct Mode {
    const char* name;
    const wchar_t* exe;
    bool busy;  // busy neighbours, after every second release or all along
    BusyNeighbours::Work work;
};

// Beside a busy loop on every processor the p99 is a run's few worst presses:
// the loaded line takes at least so many jumps, but in a quick run.
const int kLeastLoadedJumps = 400;

// How many jumps a mode makes from each source.
int JumpsPerSource(const Mode& mode, const Options& options)
{
    if (mode.work != BusyNeighbours::Work::Loaded || options.quick)
        return options.jumpsPerSource;
    int sources = options.xServer ? 2 : 1;
    return std::max(options.jumpsPerSource, (kLeastLoadedJumps + sources - 1) / sources);
}

struct ModeResults {
    JumpResults jumps;
    std::vector<Source> sources;
    double cpuPerJumpMs = 0;
    double pressThreadCpuPerJumpMs = 0;
    // Measured in the modes without neighbours alone.
    double idleCpuMs = 0;
    std::vector<double> ratios;
    double bare = 0, reference = 0, quorvel = 0;  // medians over the turns
    double fastestRatio = 0;  // the program's fastest storm over the pass-through hook's
};

struct Sizes {
    int moves, rounds, turns;
    DWORD idleMs;
};

void PrintWorstJumps(const std::vector<JumpRecord>& records)
{
    std::vector<JumpRecord> worst = records;
    std::sort(worst.begin(), worst.end(), [](const JumpRecord& a, const JumpRecord& b) {
        return std::fabs(a.holdMs - a.expectedMs) > std::fabs(b.holdMs - b.expectedMs);
    });
    printf("worst jumps: source k distance expected | hold at window, at hook | down, up hook to window | settle (ms)\n");
    for (size_t i = 0; i < worst.size() && i < 12; ++i) {
        const JumpRecord& r = worst[i];
        printf("%-10s %.1f %4d %5d | %9.3f %9.3f | %6.3f %6.3f | %6.2f\n", SourceName(r.source), r.k, r.distance,
               r.expectedMs, r.holdMs, r.hookHoldMs, r.downPathMs, r.upPathMs, r.settleMs);
    }
    std::vector<double> hookErrors, pathErrors, downPaths, upPaths;
    for (const JumpRecord& r : records) {
        hookErrors.push_back(std::fabs(r.hookHoldMs - r.expectedMs));
        pathErrors.push_back(std::fabs(r.holdMs - r.hookHoldMs));
        downPaths.push_back(r.downPathMs);
        upPaths.push_back(r.upPathMs);
    }
    if (hookErrors.empty())
        return;
    Stats atHook = StatsOf(hookErrors), path = StatsOf(pathErrors);
    Stats down = StatsOf(downPaths), up = StatsOf(upPaths);
    printf("hold error at hook p50 %.3f p99 %.3f max %.3f; window - hook p50 %.3f p99 %.3f max %.3f\n", atHook.p50,
           atHook.p99, atHook.max, path.p50, path.p99, path.max);
    printf("hook to window: down p50 %.3f p99 %.3f max %.3f; up p50 %.3f p99 %.3f max %.3f\n", down.p50, down.p99,
           down.max, up.p50, up.p99, up.max);
}

// Which way the holds miss: a button-down that the system holds up on its way
// shortens a hold, a late button-up or a late wake lengthens it, and in one
// press the two can cancel.
void PrintSignedErrors(const char* who, const std::vector<JumpRecord>& records)
{
    std::vector<double> atWindow, atHook;
    for (const JumpRecord& r : records) {
        atWindow.push_back(r.holdMs - r.expectedMs);
        atHook.push_back(r.hookHoldMs - r.expectedMs);
    }
    if (atWindow.empty())
        return;
    auto spread = [](std::vector<double> v, double* p1, double* p50, double* p99) {
        *p50 = Median(v);
        *p99 = StatsOf(v).p99;
        for (double& x : v)
            x = -x;
        *p1 = -StatsOf(v).p99;
    };
    double w1, w50, w99, h1, h50, h99;
    spread(atWindow, &w1, &w50, &w99);
    spread(atHook, &h1, &h50, &h99);
    printf("%s, hold - expected p1 / p50 / p99 (ms): at window %.3f / %.3f / %.3f, at hook %.3f / %.3f / %.3f\n", who,
           w1, w50, w99, h1, h50, h99);
}

void MeasureHookCost(const Mode& mode, const Sizes& sizes, ModeResults* results)
{
    // By turns, in turn order ABBA, so that the machine's drift touches both alike.
    std::vector<double> bareTimes, referenceTimes, quorvelTimes;
    std::vector<DWORD> passThroughInPlaceMs;
    auto withReference = [&] {
        PassThroughHook reference;
        if (!reference.Running())
            printf("the pass-through hook did not start, or its hook was not in place within 10 s: its storms went "
                   "through no hook\n");
        ::Sleep(1000);
        passThroughInPlaceMs.push_back(reference.InPlaceAfterMs());
        return FastestStormMs(sizes.rounds, sizes.moves);
    };
    auto withQuorvel = [&] {
        Program program(mode.exe);
        return program.WaitForDialog() ? FastestStormMs(sizes.rounds, sizes.moves) : 0.0;
    };
    printf("hook cost by turns, fastest of %d storms: no hook / pass-through / program (ms), ratio\n", sizes.rounds);
    for (int turn = 0; turn < sizes.turns; ++turn) {
        double bare = FastestStormMs(sizes.rounds, sizes.moves);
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
    printf("the pass-through hook in place, from its start (ms):");
    for (DWORD ms : passThroughInPlaceMs)
        printf(" %lu", static_cast<unsigned long>(ms));
    printf("\n");
    results->bare = Median(bareTimes);
    results->reference = Median(referenceTimes);
    results->quorvel = Median(quorvelTimes);
    results->fastestRatio = *std::min_element(quorvelTimes.begin(), quorvelTimes.end())
        / *std::min_element(referenceTimes.begin(), referenceTimes.end());
}

void RunMode(const Mode& mode, const Options& options, const Sizes& sizes, std::mt19937& random,
             ModeResults* results)
{
    printf("\n== %s: %ls\n", mode.name, mode.exe);
    std::unique_ptr<BusyNeighbours> neighbours(mode.busy ? new BusyNeighbours(mode.work) : nullptr);
    if (neighbours != nullptr && mode.work == BusyNeighbours::Work::Arithmetic)
        printf("busy neighbours: %d threads, %d ms of work after every second release\n", neighbours->Threads(),
               BusyNeighbours::kBurstMs);
    else if (neighbours != nullptr && mode.work == BusyNeighbours::Work::StartingPrograms)
        printf("busy neighbours: a short-lived program started and the process table read after every second "
               "release\n");
    // Before the program starts, whose press thread looks for the ticks as it begins.
    std::unique_ptr<CoarseTickThread> ticks(mode.exe == kCoarseTimerExe ? new CoarseTickThread : nullptr);
    if (ticks != nullptr)
        printf("coarse timer: %s\n", ticks->Ticking() ? "its waits end on the benchmark's ticks"
                                                      : "no ticks of the benchmark's: its waits end up to 1 ms after the tick");
    Program program(mode.exe);
    if (!program.WaitForDialog()) {
        results->jumps.failed += 2 * JumpsPerSource(mode, options);
        return;
    }
    // The press thread learns the system's timer first.
    ::Sleep(1000);
    ::SetCursorPos(900, 600);
    if (neighbours != nullptr && mode.work == BusyNeighbours::Work::Loaded)
        printf("busy neighbours: %d loops of arithmetic, one per processor, all along\n", neighbours->Threads());
    if (!mode.busy) {
        std::vector<double> idleBefore = ThreadCpuMs(program.ProcessId());
        WaitUntil([] { return false; }, sizes.idleMs);
        std::vector<double> idleAfter = ThreadCpuMs(program.ProcessId());
        printf("idle CPU by thread (ms in %.0f s):", sizes.idleMs / 1000.0);
        for (size_t i = 0; i < idleAfter.size() && i < idleBefore.size(); ++i) {
            printf(" %.1f", idleAfter[i] - idleBefore[i]);
            results->idleCpuMs += idleAfter[i] - idleBefore[i];
        }
        printf("\n");
    }
    std::vector<double> threadsBefore = ThreadCpuMs(program.ProcessId());
    const int jumpsPerSource = JumpsPerSource(mode, options);
    for (Source source : { Source::XServer, Source::SendInput }) {
        if (source == Source::XServer && !options.xServer)
            continue;
        results->sources.push_back(source);
        JumpResults sourceResults;
        MeasureJumps(program, source, jumpsPerSource, random, options.witnessed, neighbours.get(),
                     &sourceResults);
        Stats hold = StatsOf(HoldErrorsMs(sourceResults.records));
        Stats settle = StatsOf(SettlesMs(sourceResults.records));
        Stats referenceHold = StatsOf(HoldErrorsMs(sourceResults.references));
        Stats referenceSettle = StatsOf(SettlesMs(sourceResults.references));
        printf("%-10s jumps %3zu (failed %d)  hold error ms p50 %.3f p99 %.3f max %.3f (reference %.3f %.3f %.3f)  "
               "settle ms p50 %.2f p99 %.2f (reference %.2f %.2f)  timer %.3f-%.3f ms  dialog %s\n",
               SourceName(source), sourceResults.records.size(), sourceResults.failed, hold.p50, hold.p99, hold.max,
               referenceHold.p50, referenceHold.p99, referenceHold.max, settle.p50, settle.p99, referenceSettle.p50,
               referenceSettle.p99, sourceResults.finestTimerMs, sourceResults.coarsestTimerMs,
               sourceResults.covered ? "covered" : "NOT covered");
        JumpResults& all = results->jumps;
        all.failed += sourceResults.failed;
        all.covered = all.covered && sourceResults.covered;
        if (all.records.empty() || sourceResults.finestTimerMs < all.finestTimerMs)
            all.finestTimerMs = sourceResults.finestTimerMs;
        all.coarsestTimerMs = std::max(all.coarsestTimerMs, sourceResults.coarsestTimerMs);
        all.records.insert(all.records.end(), sourceResults.records.begin(), sourceResults.records.end());
        all.references.insert(all.references.end(), sourceResults.references.begin(),
                              sourceResults.references.end());
        all.referenceCpuMs += sourceResults.referenceCpuMs;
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
    if (options.witnessed) {
        PrintWorstJumps(results->jumps.records);
        Stats atHook = StatsOf(HookHoldErrorsMs(results->jumps.references));
        printf("reference at hook: p50 %.3f p99 %.3f max %.3f ms\n", atHook.p50, atHook.p99, atHook.max);
        PrintSignedErrors("Quorvel", results->jumps.records);
        PrintSignedErrors("reference", results->jumps.references);
    }
}

// "normal, busy" as "normal-busy".
std::string Dashed(const char* name)
{
    std::string dashed;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == ' ')
            dashed += '-';
        else if (*p != ',')
            dashed += *p;
    return dashed;
}

bool Exists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "pass-through-hook") == 0)
        return RunPassThroughHook(argc > 2 ? argv[2] : nullptr);
    setvbuf(stdout, nullptr, _IONBF, 0);  // each figure shows as soon as it is known
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "witness") == 0)
            options.witnessed = true;
        else if (strcmp(argv[i], "no-x") == 0)
            options.xServer = false;
        else if (strcmp(argv[i], "quick") == 0)
            options.quick = true;
        else if (strcmp(argv[i], "coarse-timer") == 0)
            options.coarseTimer = true;
        else if (strcmp(argv[i], "unaware-scaled") == 0)
            ScaleAsWindowsWouldForAnUnawareProcess();
        else if (strncmp(argv[i], "only=", 5) == 0)
            options.only = argv[i] + 5;
        else if (atoi(argv[i]) > 0)
            options.jumpsPerSource = atoi(argv[i]);
    }
    if (options.jumpsPerSource == 0)
        options.jumpsPerSource = options.quick ? 10 : 100;
    if (options.xServer && !HaveXServerInput())
        options.xServer = false;
    const Sizes sizes = options.quick ? Sizes{ 500, 2, 1, 1000 } : Sizes{ 2000, 9, 9, 10000 };

    std::string system = SystemName();
    printf("system: %s; timer resolution now %.3f ms; %s\n", system.c_str(), TimerResolutionMs(),
           DeclaresDpiAwareness() ? "DPI aware by its manifest" : "not DPI aware by its manifest");
    printf("input: %s\n", options.xServer ? "from the X server and through SendInput"
                                          : "through SendInput alone (no X server input here)");
    std::mt19937 random(20261230);
    ::SetCursorPos(640, 512);
    double lateness = TimerLatenessMs();

    // Every timed wait of this build ends on the next 15.625 ms tick. It is
    // in the build folder's bench-tools, where scripts/bench and the tests
    // build it, not in a download, and runs when asked for.
    bool coarse = options.coarseTimer && Exists(ExeDirectory() + L"\\" + kCoarseTimerExe);
    if (options.coarseTimer && !coarse)
        printf("coarse-timer: no %ls beside the benchmark; its modes are left out\n", kCoarseTimerExe);
    const BusyNeighbours::Work kArithmetic = BusyNeighbours::Work::Arithmetic;
    std::vector<Mode> modes = { { "normal", L"Quorvel.exe", false, kArithmetic } };
    if (coarse)
        modes.push_back({ "coarse timer", kCoarseTimerExe, false, kArithmetic });
    modes.push_back({ "normal, busy", L"Quorvel.exe", true, kArithmetic });
    if (coarse)
        modes.push_back({ "coarse timer, busy", kCoarseTimerExe, true, kArithmetic });
    modes.push_back({ "normal, loaded", L"Quorvel.exe", true, BusyNeighbours::Work::Loaded });
    modes.push_back({ "normal, starting programs", L"Quorvel.exe", true, BusyNeighbours::Work::StartingPrograms });
    if (!options.only.empty())
        modes.erase(std::remove_if(modes.begin(), modes.end(),
                                   [&](const Mode& mode) { return Dashed(mode.name) != options.only; }),
                    modes.end());

    DWORD startedAt = ::GetTickCount();
    std::vector<ModeResults> results(modes.size());
    int failed = 0;
    std::vector<std::pair<std::string, std::vector<double>>> series;
    for (size_t m = 0; m < modes.size(); ++m) {
        RunMode(modes[m], options, sizes, random, &results[m]);
        if (!modes[m].busy)
            MeasureHookCost(modes[m], sizes, &results[m]);
        failed += results[m].jumps.failed;
        series.push_back({ std::string(modes[m].name) + ": Quorvel", HoldErrorsMs(results[m].jumps.records) });
        series.push_back({ std::string(modes[m].name) + ": reference", HoldErrorsMs(results[m].jumps.references) });
    }
    WriteDistributions("hold-errors.dat", series);
    double minutes = (::GetTickCount() - startedAt) / 60000.0;

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(QuorvelPath().c_str(), GetFileExInfoStandard, &attributes);

    std::string table = "| figure |";
    std::string rule = "|---|";
    for (const Mode& mode : modes) {
        table += std::string(" ") + mode.name + (std::strncmp(mode.name, "coarse", 6) == 0 ? " (15.625 ms ticks)" : "")
            + " |";
        rule += "---|";
    }
    table += " target |\n" + rule + "---|\n";
    auto row = [&](const char* figure, const char* target, auto cell) {
        table += std::string("| ") + figure + " |";
        for (size_t m = 0; m < modes.size(); ++m)
            table += " " + cell(modes[m], results[m]) + " |";
        table += std::string(" ") + target + " |\n";
    };
    auto quiet = [](const Mode& mode, std::string text) { return mode.busy ? std::string("") : text; };
    auto spread = [](const std::vector<double>& v) {
        Stats s = StatsOf(v);
        return Text("%.3f / %.3f / %.3f ms", s.p50, s.p99, s.max);
    };
    row("jumps measured (failed)", "at least 100", [](const Mode&, const ModeResults& r) {
        return Text("%zu (%d); reference presses %zu", r.jumps.records.size(), r.jumps.failed,
                    r.jumps.references.size());
    });
    row("hold error at the window, p50 / p99 / max: Quorvel", "", [&](const Mode&, const ModeResults& r) {
        return spread(HoldErrorsMs(r.jumps.records));
    });
    row("the same: reference presses", "Quorvel's p50 and p99 within 0.3 ms of these",
        [&](const Mode&, const ModeResults& r) { return spread(HoldErrorsMs(r.jumps.references)); });
    if (options.witnessed) {
        row("hold error at the first hook, p50 / p99 / max: Quorvel", "", [&](const Mode&, const ModeResults& r) {
            return spread(HookHoldErrorsMs(r.jumps.records));
        });
        row("the same: reference presses", "Quorvel's p50 and p99 within 0.3 ms of these",
            [&](const Mode&, const ModeResults& r) { return spread(HookHoldErrorsMs(r.jumps.references)); });
    }
    auto over = [](const std::vector<double>& program, const std::vector<double>& reference) {
        Range range = P99OverReferenceRange(program, reference);
        return Text("%+.3f ms (%+.3f to %+.3f)", StatsOf(program).p99 - StatsOf(reference).p99, range.low,
                    range.high);
    };
    row("hold error p99, Quorvel's over the reference's, at the window (where 90 % of resamplings of the presses "
        "put it)", "", [&](const Mode&, const ModeResults& r) {
            return over(HoldErrorsMs(r.jumps.records), HoldErrorsMs(r.jumps.references));
        });
    if (options.witnessed)
        row("the same at the first hook", "", [&](const Mode&, const ModeResults& r) {
            return over(HookHoldErrorsMs(r.jumps.records), HookHoldErrorsMs(r.jumps.references));
        });
    row("settle delay p50 / p99: Quorvel; the reference's 30 ms wait", "Quorvel's p99 within 1 ms of the reference's",
        [](const Mode&, const ModeResults& r) {
            Stats s = StatsOf(SettlesMs(r.jumps.records)), ref = StatsOf(SettlesMs(r.jumps.references));
            return Text("%.2f / %.2f ms; %.2f / %.2f ms", s.p50, s.p99, ref.p50, ref.p99);
        });
    row("dialog covered by the window all along; system timer's resolution during the jumps", "covered",
        [](const Mode&, const ModeResults& r) {
            return Text("%s; %.3f - %.3f ms", r.jumps.covered ? "covered" : "NOT covered", r.jumps.finestTimerMs,
                        r.jumps.coarsestTimerMs);
        });
    row("hook cost, program / pass-through hook: median of turns (range)", "<= 1.05",
        [](const Mode&, const ModeResults& r) {
            // Measured in the quiet modes alone.
            return r.ratios.empty() ? std::string()
                : Text("%.3f (%.3f - %.3f)", Median(r.ratios), *std::min_element(r.ratios.begin(), r.ratios.end()),
                       *std::max_element(r.ratios.begin(), r.ratios.end()));
        });
    row("hook cost, fastest storm of the program / of the pass-through hook, over all turns", "<= 1.05",
        [&](const Mode& mode, const ModeResults& r) { return quiet(mode, Text("%.3f", r.fastestRatio)); });
    row(Text("%d mouse moves, medians: no hook / pass-through hook / program", sizes.moves).c_str(), "",
        [&](const Mode& mode, const ModeResults& r) {
            return quiet(mode, Text("%.1f / %.1f / %.1f ms", r.bare, r.reference, r.quorvel));
        });
    row("CPU time idle", "about 0", [&](const Mode& mode, const ModeResults& r) {
        return quiet(mode, Text("%.1f ms in %.0f s", r.idleCpuMs, sizes.idleMs / 1000.0));
    });
    row("CPU time per jump: Quorvel, of it the press thread; the reference press's thread (the rest of "
        "Quorvel's is mostly the dialog answering the benchmark's looks at its status)",
        "press thread: at most 32 ms (two waits, each spinning no longer than a 16 ms tick)",
        [&](const Mode&, const ModeResults& r) {
            double references = static_cast<double>(std::max<size_t>(1, r.jumps.references.size()));
            return Text("%.2f ms, %.2f ms; %.2f ms", r.cpuPerJumpMs, r.pressThreadCpuPerJumpMs,
                        r.jumps.referenceCpuMs / references);
        });
    table += Text("| timed waits of 1 to 30 ms on a high-resolution timer: latest wake | %.3f ms late |\n", lateness);
    table += Text("| Quorvel.exe size | %lu bytes (%.1f KB) | <= 128 KB |\n", attributes.nFileSizeLow,
                  attributes.nFileSizeLow / 1024.0);
    table += Text("| the run took | %.1f min |\n", minutes);
    printf("\n%s", table.c_str());

    SYSTEMTIME now;
    ::GetSystemTime(&now);
    std::string about = Text("date: %04d-%02d-%02d %02d:%02d UTC\n", now.wYear, now.wMonth, now.wDay, now.wHour,
                             now.wMinute)
        + "system: " + system + "\ninput: "
        + (options.xServer ? "X server and SendInput" : "SendInput alone") + "\njumps per source and mode: "
        + std::to_string(options.jumpsPerSource) + (options.quick ? " (quick run)" : "")
        + (options.quick ? "" : "; the loaded line at least " + std::to_string(kLeastLoadedJumps) + " jumps")
        + "\n";
    if (FILE* file = fopen("quorvel-bench.md", "w")) {
        fprintf(file, "%s\n%s", about.c_str(), table.c_str());
        fclose(file);
    }
    auto spreadOf = [](const std::vector<double>& v) {
        Stats s = StatsOf(v);
        return Spread{ s.p50, s.p99 };
    };
    std::vector<LineFigures> lines;
    for (size_t m = 0; m < modes.size(); ++m) {
        const JumpResults& j = results[m].jumps;
        lines.push_back({ modes[m].name, !modes[m].busy, j.records.size(), j.failed, spreadOf(HoldErrorsMs(j.records)),
                          spreadOf(HoldErrorsMs(j.references)), options.witnessed,
                          spreadOf(HookHoldErrorsMs(j.records)), spreadOf(HookHoldErrorsMs(j.references)),
                          StatsOf(SettlesMs(j.records)).p99, StatsOf(SettlesMs(j.references)).p99, j.covered,
                          results[m].fastestRatio, results[m].pressThreadCpuPerJumpMs });
        if (modes[m].work == BusyNeighbours::Work::Loaded && !j.records.empty()) {
            LineFigures& line = lines.back();
            line.p99ByRange = true;
            line.p99OverAtWindow = P99OverReferenceRange(HoldErrorsMs(j.records), HoldErrorsMs(j.references));
            if (options.witnessed)
                line.p99OverAtHook = P99OverReferenceRange(HookHoldErrorsMs(j.records), HookHoldErrorsMs(j.references));
        }
    }
    std::string verdict = Verdict(lines);
    if (FILE* file = fopen("quorvel-bench-report.txt", "w")) {
        fprintf(file, "Quorvel benchmark\n%s", about.c_str());
        for (const LineFigures& line : lines) {
            LineGrades grades = GradeLine(line);
            fprintf(file,
                    "%s: %zu jumps, %d failed; hold error at the window p50 %.3f p99 %.3f ms, reference %.3f %.3f "
                    "(%s)",
                    line.name.c_str(), line.jumps, line.failed, line.holdAtWindow.p50, line.holdAtWindow.p99,
                    line.referenceAtWindow.p50, line.referenceAtWindow.p99, grades.holdAtWindow.c_str());
            if (line.witnessed)
                fprintf(file, "; at the first hook p50 %.3f p99 %.3f ms, reference %.3f %.3f (%s)",
                        line.holdAtHook.p50, line.holdAtHook.p99, line.referenceAtHook.p50, line.referenceAtHook.p99,
                        grades.holdAtHook.c_str());
            fprintf(file, "; settle p99 %.2f ms, reference %.2f (%s); press thread %.2f ms a jump (%s); dialog %s\n",
                    line.settleP99Ms, line.referenceSettleP99Ms, grades.settle.c_str(), line.pressCpuPerJumpMs,
                    grades.pressCpu.c_str(), line.covered ? "covered" : "not covered");
            if (line.hookCostMeasured)
                fprintf(file, "%s: hook cost %.3f of a pass-through hook's (%s)\n", line.name.c_str(),
                        line.hookCostRatio, grades.hookCost.c_str());
        }
        fprintf(file, "verdict: %s\n", verdict.c_str());
        fclose(file);
    }
    std::vector<PageLine> pageLines;
    for (size_t m = 0; m < modes.size(); ++m) {
        const JumpResults& j = results[m].jumps;
        LineGrades grades = GradeLine(lines[m]);
        std::string lineVerdict = Verdict({ lines[m] });
        if (lineVerdict != "good")  // "not good: NAME: what" as "not good: what"
            lineVerdict = "not good: " + lineVerdict.substr(lineVerdict.find(": ", 10) + 2);
        pageLines.push_back({ modes[m].name, lineVerdict, HoldErrorsMs(j.records), HoldErrorsMs(j.references),
                              grades.holdAtWindow, options.witnessed, HookHoldErrorsMs(j.records),
                              HookHoldErrorsMs(j.references), grades.holdAtHook });
    }
    WritePage("quorvel-bench.html", about, verdict, pageLines);
    printf("\nverdict: %s\n", verdict.c_str());
    printf("\nWrote quorvel-bench.md, quorvel-bench-report.txt and quorvel-bench.html, the holds to look at in a "
           "browser\n");
    if (failed != 0)
        return 1;
    // Holds off by tens of milliseconds at the median are no timing: the
    // program measured another distance than the benchmark expected.
    for (const ModeResults& r : results)
        if (!r.jumps.records.empty() && StatsOf(HoldErrorsMs(r.jumps.records)).p50 > 20) {
            printf("The holds are off by more than 20 ms at the median: the program read other distances than the "
                   "benchmark placed its points at.\n");
            return 2;
        }
    return 0;
}
