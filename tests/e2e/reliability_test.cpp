// Many jumps in a row, a close in the middle of a press or with a box open, a
// second start, a reset during a backlog, a lost hook, and what the program
// leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../harness/harness.h"
#include "holdjudge.h"

using namespace harness;

namespace {

struct Pair {
    POINT first;
    POINT second;
};

// Sends the pairs in one go, each release at its place, faster than the
// presses they ask for can run.
void SendPairs(Source source, const std::vector<Pair>& pairs)
{
    if (source == Source::XServer) {
        std::wstring arguments;
        for (const Pair& p : pairs)
            for (POINT pt : { p.first, p.second })
                arguments += L" mousemove " + std::to_wstring(pt.x) + L" " + std::to_wstring(pt.y) + L" click 2";
        ASSERT_TRUE(RunXdotool(arguments));
        return;
    }
    std::vector<INPUT> inputs;
    for (const Pair& p : pairs)
        for (POINT pt : { p.first, p.second })
            AddMiddleReleasesAt(&inputs, pt, 1);
    SendInputs(inputs);
}

struct Counts {
    DWORD handles = 0;
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
};

Counts CountsOf(HANDLE process)
{
    Counts c;
    ::GetProcessHandleCount(process, &c.handles);
    c.gdiObjects = ::GetGuiResources(process, GR_GDIOBJECTS);
    c.userObjects = ::GetGuiResources(process, GR_USEROBJECTS);
    return c;
}

}  // namespace

namespace {

// One run of the soak, as the program and the tests' own hook and window saw it.
struct SoakRun {
    std::string failure;  // why the run stopped short; empty when it did not
    std::vector<int> expected;  // the program's holds, in ms, in the order asked for
    size_t pressesSent = 0;     // the program's and the tests' own
    std::vector<GameEvent> events;
    // Each round's holds: first the program's, then the tests' own; at the
    // first hook and at the window, each seen by a thread of the tests' own;
    // with the worst stall of the system's that the watch saw during each.
    std::vector<Hold> holds;
    std::vector<Hold> windowHolds;
    std::vector<double> stallsMs;
    std::vector<double> windowStallsMs;
    Counts afterFirstJump, atTheEnd;
    std::wstring status;
};

const int kRounds = 60;
const int kPairsPerRound = 5;

bool IsProgramsHold(size_t hold)
{
    return hold % (2 * kPairsPerRound) < static_cast<size_t>(kPairsPerRound);
}

// The program's press or the tests' own that the hold was, by its place.
int ExpectedHoldMs(const SoakRun& run, size_t hold)
{
    size_t round = hold / (2 * kPairsPerRound), inRound = hold % (2 * kPairsPerRound);
    return run.expected[round * kPairsPerRound + inRound % kPairsPerRound];
}

void RunTheSoak(SoakRun* run)
{
    Program program;
    if (!program.WaitForDialog()) {
        run->failure = "the dialog did not come up";
        return;
    }
    program.SetCoefficient(L"0.01");
    if (program.Text(1004) != L"0.01") {
        run->failure = "the coefficient 0.01 was not taken";
        return;
    }
    GameWindow game;
    // Each hold is judged as it leaves the program; the window tells their
    // order and count. On its way to a window a button event now and then
    // waits several milliseconds in the system, whatever the program did.
    PressWitness witness;
    StallWatch stalls;

    // Holds of 0 and 16 ms by turns, so that a press out of its place shows
    // even when a burst of releases keeps the program's thread busy. The two
    // releases of a 0 ms jump share their place, and in one burst often their
    // millisecond too: they are two releases all the same.
    const Pair kShort = { { 600, 500 }, { 600, 500 } };
    const Pair kLong = { { 0, 0 }, { 1279, 1023 } };
    // A round's releases all pass the system's one input queue before its
    // first press starts, so no press waits behind them; its presses still
    // come faster than they are held and queue up. After each round the tests
    // press the same holds themselves, in the same conditions, at the same
    // hook: what the system adds to those is what it adds to the program's.
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Pair> pairs;
        for (int i = 0; i < kPairsPerRound; ++i) {
            bool isLong = i % 2 == 1;
            pairs.push_back(isLong ? kLong : kShort);
            run->expected.push_back(isLong ? 16 : 0);
        }
        SendPairs(round % 2 == 0 ? Source::SendInput : Source::XServer, pairs);
        run->pressesSent += kPairsPerRound;
        if (!game.WaitForCount(WM_LBUTTONUP, run->pressesSent, 10000)) {
            run->failure = "round " + std::to_string(round) + ": " + std::to_string(game.Count(WM_LBUTTONUP))
                           + " presses of " + std::to_string(run->pressesSent);
            return;
        }
        if (round == 0)
            run->afterFirstJump = CountsOf(program.Process());
        for (int i = 0; i < kPairsPerRound; ++i) {
            if (!SendReferencePress(game, run->expected[run->expected.size() - kPairsPerRound + i])) {
                run->failure = "round " + std::to_string(round) + ": a press of the tests' own did not arrive";
                return;
            }
        }
        run->pressesSent += kPairsPerRound;
    }
    ::Sleep(300);
    run->events = game.Events();
    run->holds = witness.Holds();
    run->windowHolds = HoldsOf(run->events, WM_LBUTTONDOWN, WM_LBUTTONUP);
    // From where the down was due, if the hold was seen to begin later: a
    // stall that held back the sight of the down shortens what was seen.
    auto stallDuring = [&](const Hold& hold, size_t i) {
        return stalls.WorstLateMsDuring(std::min(hold.downUs, hold.upUs - ExpectedHoldMs(*run, i) * 1000LL), hold.upUs);
    };
    for (size_t i = 0; i < run->holds.size(); ++i)
        run->stallsMs.push_back(stallDuring(run->holds[i], i));
    for (size_t i = 0; i < run->windowHolds.size(); ++i)
        run->windowStallsMs.push_back(stallDuring(run->windowHolds[i], i));
    run->atTheEnd = CountsOf(program.Process());
    run->status = program.Status();
}

// The soak runs once for both tests of a run of the suite; each judges its
// own side of it.
class Soak : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (HaveXServerInput() && s_run == nullptr) {
            s_run = new SoakRun;
            RunTheSoak(s_run);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_run;
        s_run = nullptr;
    }
    static SoakRun* s_run;
};
SoakRun* Soak::s_run = nullptr;

}  // namespace

// What was pressed, and in what order: every press once, none overlapping
// another, each where it was asked for, and nothing left behind.
TEST_F(Soak, ThreeHundredShortJumpsAllPressedInOrder)
{
    if (!HaveXServerInput())
        GTEST_SKIP() << "no X server input here";
    const SoakRun& run = *s_run;
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    size_t presses = 0;
    bool held = false;
    size_t releases = 0;
    for (const GameEvent& e : run.events) {
        if (e.message == WM_MBUTTONUP) {
            ++releases;
        } else if (e.message == WM_LBUTTONDOWN) {
            ASSERT_FALSE(held) << "two button-downs in a row at press " << presses;
            held = true;
        } else if (e.message == WM_LBUTTONUP) {
            ASSERT_TRUE(held) << "a button-up without a button-down at press " << presses;
            ++presses;
            held = false;
        }
    }
    EXPECT_FALSE(held);
    EXPECT_EQ(releases, 2 * run.expected.size()) << "a middle-button release did not reach the window";
    ASSERT_EQ(presses, run.pressesSent) << "the program's presses and the tests' own";
    ASSERT_EQ(run.holds.size(), run.pressesSent) << "presses seen at the tests' own hook";
    ASSERT_EQ(run.windowHolds.size(), run.pressesSent) << "presses seen at the window";
    // Holds of 0 and 16 ms by turns: a press out of its place is nearer the
    // other length, unless the system stalled during it. Seen so both at the
    // first hook and at the window: each is a thread of the tests' own, which
    // now and then waits for a processor and then sees an event late.
    for (size_t i = 0; i < run.holds.size(); ++i) {
        if (!IsProgramsHold(i) || run.stallsMs[i] != 0 || run.windowStallsMs[i] != 0)
            continue;
        int wantMs = ExpectedHoldMs(run, i);
        double hookMs = run.holds[i].LastedMs(), windowMs = run.windowHolds[i].LastedMs();
        EXPECT_FALSE(std::fabs(hookMs - wantMs) >= 8 && std::fabs(windowMs - wantMs) >= 8)
            << "hold " << i << " of " << hookMs << " ms at the first hook and " << windowMs
            << " ms at the window, in the place of one of " << wantMs;
        if (std::fabs(hookMs - wantMs) >= 8 || std::fabs(windowMs - wantMs) >= 8)
            printf("hold %zu of %.3f ms at the first hook and %.3f ms at the window, for %d: seen late by one "
                   "of the tests' threads\n", i, hookMs, windowMs, wantMs);
    }
    EXPECT_EQ(run.atTheEnd.handles, run.afterFirstJump.handles);
    EXPECT_EQ(run.atTheEnd.gdiObjects, run.afterFirstJump.gdiObjects);
    EXPECT_EQ(run.atTheEnd.userObjects, run.afterFirstJump.userObjects);
    EXPECT_EQ(run.status, kFirstPointStatus);
}

// How long each was held, against presses of the tests' own in the same run.
TEST_F(Soak, ThreeHundredShortJumpsEachHeldItsTime)
{
    if (!HaveXServerInput())
        GTEST_SKIP() << "no X server input here";
    const SoakRun& run = *s_run;
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const std::vector<Hold>& holds = run.holds;
    ASSERT_EQ(holds.size(), run.pressesSent) << "presses seen at the tests' own hook";
    // The tests' own presses over which the watch saw the system stall are
    // left out of the floor, as the program's are excused there.
    std::vector<double> errorsMs[2][2];  // [the program's, the tests'][0 ms, 16 ms]
    ASSERT_EQ(run.windowHolds.size(), run.pressesSent) << "presses seen at the window";
    std::vector<double> floorMs, windowFloorMs;
    int stalledReferences = 0;
    for (size_t i = 0; i < holds.size(); ++i) {
        bool tests = !IsProgramsHold(i);
        int want = ExpectedHoldMs(run, i);
        errorsMs[tests][want == 16].push_back(holds[i].LastedMs() - want);
        if (!tests)
            continue;
        if (run.windowStallsMs[i] == 0)
            windowFloorMs.push_back(run.windowHolds[i].LastedMs() - want);
        double stallMs = run.stallsMs[i];
        if (stallMs == 0)
            floorMs.push_back(holds[i].LastedMs() - want);
        else
            ++stalledReferences;
        if (std::fabs(holds[i].LastedMs() - want) > 2)
            printf("the tests' own press %zu held %.2f ms for %d, over a stall of the system's of %.2f ms\n", i,
                   holds[i].LastedMs(), want, stallMs);
    }
    for (size_t i = 0; i < holds.size(); ++i) {
        if (!IsProgramsHold(i))
            continue;
        size_t press = i / (2 * kPairsPerRound) * kPairsPerRound + i % (2 * kPairsPerRound);
        double stallMs = run.stallsMs[i];
        // The hook's view and the window's are threads of the tests' own,
        // either of which now and then waits for a processor and sees an
        // event late: a press that was not held its time is off in both.
        testing::AssertionResult atHook = LastsAsLong(holds[i].LastedMs(), run.expected[press], 1.5, floorMs, stallMs);
        testing::AssertionResult atWindow = LastsAsLong(run.windowHolds[i].LastedMs(), run.expected[press], 1.5,
                                                        windowFloorMs, run.windowStallsMs[i]);
        EXPECT_TRUE(atHook || atWindow) << "press " << press << ": at the first hook " << atHook.message()
                                        << "; at the window " << atWindow.message();
        if (!atHook || !atWindow)
            printf("press %zu: at the first hook %s; at the window %s\n", press, atHook.message(),
                   atWindow.message());
        if (!LastsAsLong(holds[i].LastedMs(), run.expected[press], 1.5, floorMs))
            printf("press %zu held %.2f ms for %d, over a stall of the system's of %.2f ms\n", press,
                   holds[i].LastedMs(), run.expected[press], stallMs);
    }
    // A few tenths of a millisecond that every hold loses or gains is lost
    // in a single hold's noise, but not in the middle one of 150.
    for (int length = 0; length < 2; ++length)
        EXPECT_NEAR(MedianOf(errorsMs[0][length]), MedianOf(errorsMs[1][length]), 0.5)
            << "the median error of the program's holds of " << (length ? 16 : 0)
            << " ms, against the tests' own";
    printf("holds of 0 ms off by a median %.2f ms and at worst %.2f, the tests' own %.2f and %.2f; "
           "of 16 ms %.2f and %.2f, the tests' own %.2f and %.2f; the floor %.2f at worst, "
           "of the tests' own presses %d left out over a stall\n",
           MedianOf(errorsMs[0][0]), WorstOf(errorsMs[0][0]), MedianOf(errorsMs[1][0]), WorstOf(errorsMs[1][0]),
           MedianOf(errorsMs[0][1]), WorstOf(errorsMs[0][1]), MedianOf(errorsMs[1][1]), WorstOf(errorsMs[1][1]),
           WorstOf(floorMs), stalledReferences);
}

// Two releases at one place make a jump of 0 ms, however close together they
// come: in one batch, most share their millisecond.
TEST(Releases, TwentyAtOnePlaceInOneBatchMakeTenPressesOf0Ms)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    SendPairs(Source::SendInput, std::vector<Pair>(10, Pair{ { 600, 500 }, { 600, 500 } }));
    EXPECT_TRUE(game.WaitForCount(WM_LBUTTONUP, 10, 10000)) << game.Count(WM_LBUTTONUP) << " presses of 10";
    ::Sleep(300);
    EXPECT_EQ(game.Count(WM_MBUTTONUP), 20u);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 10u);
    EXPECT_EQ(game.Count(WM_LBUTTONUP), 10u);
    EXPECT_EQ(program.Status(), kFirstPointStatus);
}

namespace {
enum class Close { Escape, CloseCommand };
}  // namespace

class CloseDuringAPress : public testing::TestWithParam<Close> {};

TEST_P(CloseDuringAPress, ReleasesTheButtonBeforeTheProgramEnds)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });  // the dialog stays uncovered
    ASSERT_TRUE(StartLongPress(program, game));
    LONGLONG downAt = game.Events(WM_LBUTTONDOWN)[0].atUs;
    if (GetParam() == Close::Escape)
        PressKey(VK_ESCAPE);
    else
        ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);  // what the close box sends
    ASSERT_TRUE(program.WaitForExit(5000));
    EXPECT_EQ(program.ExitCode(), 0u);
    ASSERT_TRUE(game.WaitForCount(WM_LBUTTONUP, 1, 2000)) << "the button was left down";
    EXPECT_LT(game.Events(WM_LBUTTONUP)[0].atUs - downAt, 4000000) << "released only when the hold ran out";
    EXPECT_FALSE(::GetAsyncKeyState(VK_LBUTTON) & 0x8000);
}

INSTANTIATE_TEST_SUITE_P(Each, CloseDuringAPress, testing::Values(Close::Escape, Close::CloseCommand),
                         [](const testing::TestParamInfo<Close>& info) {
                             return info.param == Close::Escape ? "Escape" : "CloseCommand";
                         });

TEST(MiddleButtonReleases, ReachTheWindowDuringAPressToo)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    ASSERT_TRUE(StartLongPress(program, game));
    for (int i = 0; i < 3; ++i)
        MiddleClick(Source::SendInput, { 800 + 50 * i, 600 });
    EXPECT_TRUE(game.WaitForCount(WM_MBUTTONUP, 5, 2000)) << game.Count(WM_MBUTTONUP);
    EXPECT_EQ(game.Count(WM_LBUTTONUP), 0u);  // the press goes on meanwhile
    ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(program.WaitForExit(5000));
}

// What the system does by itself when a program dies with the button held:
// here nothing, so the release above can only be the program's own.
TEST(CloseDuringAPress, AKilledProgramLeavesTheButtonDown)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    ASSERT_TRUE(StartLongPress(program, game));
    ::TerminateProcess(program.Process(), 1);
    ASSERT_TRUE(program.WaitForExit(5000));
    bool released = game.WaitForCount(WM_LBUTTONUP, 1, 1000);
    bool stillDown = (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_FALSE(released);
    EXPECT_TRUE(stillDown);
}


class CloseWithABoxOpen : public testing::TestWithParam<Box> {};

TEST_P(CloseWithABoxOpen, EndsTheProgramAndLetsGoOfTheButtonAtOnce)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    ASSERT_TRUE(StartLongPress(program, game));
    LONGLONG downAt = game.Events(WM_LBUTTONDOWN)[0].atUs;
    ASSERT_NE(program.OpenBox(GetParam()), nullptr);
    // What the taskbar's "Close window" sends.
    ::PostMessageW(program.Dialog(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(program.WaitForExit(2000)) << "the program went on behind its box";
    EXPECT_EQ(program.ExitCode(), 0u);
    ASSERT_TRUE(game.WaitForCount(WM_LBUTTONUP, 1, 1000)) << "the button was left down";
    EXPECT_LT(game.Events(WM_LBUTTONUP)[0].atUs - downAt, 4000000) << "released only when the hold ran out";

    MiddleClick(Source::SendInput, { 500, 300 });
    MiddleClick(Source::SendInput, { 500, 500 });
    ::Sleep(500);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 1u) << "a pair of releases pressed after the close";
}

INSTANTIATE_TEST_SUITE_P(Each, CloseWithABoxOpen, testing::Values(Box::About, Box::Error),
                         [](const testing::TestParamInfo<Box>& info) {
                             return info.param == Box::About ? "About" : "Error";
                         });

TEST(ResetDuringABacklog, DropsThePressesNotYetBegunAndLetsGoOfTheHeldOne)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    program.SetCoefficient(L"1");
    HoldJudge judge(200);
    GameWindow game({ 400, 0, 1280, 1024 });
    PressWitness witness;
    // Ten pairs of 200 px in one burst: ten presses of 200 ms, 2 s in all.
    std::vector<Pair> pairs;
    for (int i = 0; i < 10; ++i)
        pairs.push_back({ { 500, 100 + 20 * i }, { 700, 100 + 20 * i } });
    SendPairs(Source::SendInput, pairs);
    ASSERT_TRUE(game.WaitForCount(WM_LBUTTONDOWN, 1, 3000));
    LONGLONG firstDown = game.Events(WM_LBUTTONDOWN)[0].atUs;
    // The second press is held then.
    while (NowUs() < firstDown + 350000)
        ::Sleep(1);
    ::SendMessageW(program.Control(1002), BM_CLICK, 0, 0);
    LONGLONG resetAt = NowUs();
    WaitUntil([] { return false; }, 1500);

    std::vector<GameEvent> downs = game.Events(WM_LBUTTONDOWN), ups = game.Events(WM_LBUTTONUP);
    EXPECT_LE(downs.size(), 3u) << "presses queued before the reset still ran";
    ASSERT_EQ(ups.size(), downs.size());
    for (const GameEvent& down : downs)
        EXPECT_LT(down.atUs, resetAt) << "a press began after the reset";
    EXPECT_LT(ups.back().atUs - resetAt, 20000) << "the held press did not end at the reset";
    EXPECT_FALSE(::GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    EXPECT_EQ(program.Status(), kFirstPointStatus);

    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 500, 300 }, { 500, 500 }, &jump, 5000));
    EXPECT_TRUE(judge.Hold(jump, witness, 200));
}

namespace {

// Kills another program that has a low-level mouse hook of its own (the
// benchmark's pass-through hook), which under Wine leaves the program's hook
// without calls, and moves the pointer. The milliseconds from then until a
// middle-button release is seen again, or -1 when none is within timeoutMs.
int LoseTheHookAndTimeTheRecovery(Program& program, DWORD timeoutMs)
{
    // The last move the program sees is away from where the clicks go.
    MoveCursor(Source::SendInput, { 700, 400 });
    SendInputs({ MouseInput(MOUSEEVENTF_MOVE, 1, 0), MouseInput(MOUSEEVENTF_MOVE, -1, 0) });
    ::Sleep(100);
    HANDLE other = StartBesideUs(L"quorvel_bench.exe", L"pass-through-hook");
    if (other == nullptr)
        return -2;
    ::Sleep(500);
    ::TerminateProcess(other, 1);
    ::WaitForSingleObject(other, 5000);
    ::CloseHandle(other);
    MoveCursor(Source::SendInput, { 800, 700 });
    LONGLONG movedAt = NowUs();
    while (NowUs() - movedAt < timeoutMs * 1000LL) {
        MiddleClick(Source::SendInput, { 500, 300 });
        if (program.WaitForStatus(kSecondPointStatus, 200))
            return static_cast<int>((NowUs() - movedAt) / 1000);
    }
    return -1;
}

}  // namespace

TEST(LostHook, IsInstalledAgainOnceThePointerMovesAndJumpsPressAsUsual)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    program.SetCoefficient(L"1");
    HoldJudge judge(200);
    GameWindow game({ 400, 0, 1280, 1024 });
    int recoveryMs = LoseTheHookAndTimeTheRecovery(program, 3000);
    ASSERT_GE(recoveryMs, 0) << "no release was seen again";
    EXPECT_LE(recoveryMs, 2500);
    printf("a release was seen again %d ms after the pointer moved\n", recoveryMs);
    MiddleClick(Source::SendInput, { 500, 500 });
    ASSERT_TRUE(game.WaitForCount(WM_LBUTTONUP, 1, 2000));
    std::vector<GameEvent> downs = game.Events(WM_LBUTTONDOWN), ups = game.Events(WM_LBUTTONUP);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_TRUE(judge.AtWindow(downs[0].atUs, ups[0].atUs, 200));
}

// The same program built without the watch: the lost hook stays lost, so the
// recovery above is the program's own.
TEST(LostHook, WithoutTheWatchNoReleaseIsSeenAgain)
{
    if (!UnderWine())
        GTEST_SKIP() << "on Windows another program's end leaves this program's hook in place";
    Program program(L"QuorvelWithoutHookWatch.exe");
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    EXPECT_EQ(LoseTheHookAndTimeTheRecovery(program, 3000), -1);
    EXPECT_EQ(game.Count(WM_LBUTTONDOWN), 0u);
}

namespace {

std::wstring Hex(const BYTE* data, DWORD size)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring s;
    for (DWORD i = 0; i < size; ++i) {
        s += kDigits[data[i] >> 4];
        s += kDigits[data[i] & 15];
    }
    return s;
}

// Every key and value below a key, as lines of text.
void SnapshotRegistry(HKEY root, const std::wstring& path, std::set<std::wstring>* out)
{
    HKEY key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    out->insert(path + L"\\");
    std::vector<BYTE> data(1 << 16);
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD nameLength = 16384, type = 0, size = static_cast<DWORD>(data.size());
        LONG result = ::RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result == ERROR_SUCCESS)
            out->insert(path + L"\\" + name + L"=" + std::to_wstring(type) + L":" + Hex(data.data(), size));
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (::RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.push_back(name);
    }
    ::RegCloseKey(key);
    for (const std::wstring& subkey : subkeys) {
        // The 32-bit view of the registry leads back into itself; the
        // performance counters are made anew on every reading; Wine keeps
        // system parameters of the session, which no program sets here, under
        // a volatile key of its own.
        if (_wcsicmp(subkey.c_str(), L"Wow6432Node") != 0 && _wcsicmp(subkey.c_str(), L"Perflib") != 0
            && _wcsicmp(subkey.c_str(), L"Temporary System Parameters") != 0)
            SnapshotRegistry(root, path.empty() ? subkey : path + L"\\" + subkey, out);
    }
}

// Every file below a folder with its size and time of last writing.
void SnapshotFiles(const std::wstring& dir, std::set<std::wstring>* out, bool recurse = true)
{
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = dir + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out->insert(path + L"\\");
            if (recurse)
                SnapshotFiles(path, out);
        } else {
            out->insert(path + L" " + std::to_wstring(found.nFileSizeLow) + L" "
                        + std::to_wstring(found.ftLastWriteTime.dwLowDateTime));
        }
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
}

std::set<std::wstring> Snapshot()
{
    std::set<std::wstring> all;
    std::set<std::wstring> part;
    SnapshotRegistry(HKEY_CURRENT_USER, L"", &part);
    for (const std::wstring& line : part)
        all.insert(L"HKCU\\" + line);
    part.clear();
    SnapshotRegistry(HKEY_LOCAL_MACHINE, L"Software", &part);
    for (const std::wstring& line : part)
        all.insert(L"HKLM\\" + line);
    // Where a program could keep files: the system's folders, the user's
    // application data, the temporary folder, and beside the exe itself.
    wchar_t windows[MAX_PATH];
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    SnapshotFiles(windows, &all);
    for (const wchar_t* variable : { L"ProgramData", L"APPDATA", L"LOCALAPPDATA", L"TEMP" }) {
        wchar_t dir[MAX_PATH];
        if (::GetEnvironmentVariableW(variable, dir, MAX_PATH) > 0)
            SnapshotFiles(dir, &all);
    }
    SnapshotFiles(ExeDirectory(), &all, false);
    return all;
}

void UseEveryPart(Program& program)
{
    program.SetCoefficient(L"1.5");
    // A value out of range brings the error box, which is dismissed below.
    ::SendMessageW(program.Control(1000), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc"));
    ::PostMessageW(program.Control(1003), BM_CLICK, 0, 0);
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindProcessWindow(program.ProcessId(), L"错误")) != nullptr; }, 5000);
    if (box != nullptr)
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitUntil([&] { return FindProcessWindow(program.ProcessId(), L"错误") == nullptr; }, 5000);
    ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, 0x0010, 0);
    HWND about = nullptr;
    WaitUntil([&] { return (about = FindProcessWindow(program.ProcessId(), kAboutCaption)) != nullptr; }, 5000);
    if (about != nullptr)
        ::PostMessageW(about, WM_COMMAND, IDOK, 0);
    GameWindow game({ 400, 0, 1280, 1024 });
    Jump jump;
    MakeJump(program, game, Source::SendInput, { 500, 100 }, { 600, 100 }, &jump, 5000);
    ::SendMessageW(program.Control(1002), BM_CLICK, 0, 0);
}

}  // namespace

TEST(Footprint, TheProgramWritesNoFileAndNoRegistryValue)
{
    if (!UnderWine())
        GTEST_SKIP() << "a running Windows writes its own logs and settings all the while";
    {
        // The first start of a program lets the system settle what it keeps of its own.
        Program warmUp;
        ASSERT_TRUE(warmUp.WaitForDialog());
        ::PostMessageW(warmUp.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(warmUp.WaitForExit(5000));
    }
    std::set<std::wstring> before = Snapshot();
    {
        Program program;
        ASSERT_TRUE(program.WaitForDialog());
        UseEveryPart(program);
        ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, SC_CLOSE, 0);
        ASSERT_TRUE(program.WaitForExit(5000));
    }
    std::set<std::wstring> after = Snapshot();
    std::vector<std::wstring> added, removed;
    for (const std::wstring& line : after)
        if (!before.count(line))
            added.push_back(line);
    for (const std::wstring& line : before)
        if (!after.count(line))
            removed.push_back(line);
    EXPECT_TRUE(added.empty()) << testing::PrintToString(added);
    EXPECT_TRUE(removed.empty()) << testing::PrintToString(removed);
}
