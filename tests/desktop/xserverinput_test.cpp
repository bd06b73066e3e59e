// Input from the X server, which the tests send through xdotool, a program of
// the host's that Wine starts with no process of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../harness/gamewindow.h"
#include "../../harness/input.h"
#include "../../harness/program.h"

using namespace harness;

namespace {

// The numbers of this process's open handles.
std::vector<HANDLE> OpenHandles()
{
    std::vector<HANDLE> open;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
            open.push_back(reinterpret_cast<HANDLE>(value));
    }
    return open;
}

}  // namespace

// A click from the X server closes none of the tests' handles: one closed
// behind a test's back ends the programs it started, or leaves a thread of
// the tests' that waits on it running without end.
TEST(XServerInput, ClosesNoHandleOfTheTests)
{
    if (!HaveXServerInput())
        GTEST_SKIP() << "no X server input here";
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game;
    std::vector<HANDLE> before = OpenHandles();
    for (int i = 0; i < 4; ++i) {
        MiddleClick(Source::XServer, { 600 + 10 * i, 500 });
        ASSERT_TRUE(game.WaitForCount(WM_MBUTTONUP, i + 1, 5000)) << "click " << i;
    }
    std::vector<HANDLE> after = OpenHandles();
    for (HANDLE h : before)
        EXPECT_TRUE(std::find(after.begin(), after.end(), h) != after.end()) << "handle " << h << " was closed";
    EXPECT_FALSE(program.WaitForExit(0)) << "the program ended, with " << program.ExitCode();
}
