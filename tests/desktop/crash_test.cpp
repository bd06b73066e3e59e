// A crash of the program while it holds the primary button down, in a build
// of the program's presses that crashes mid-hold.
#include <gtest/gtest.h>

#include <string>

#include "../../base/ownedhandle.h"
#include "../../harness/processes.h"

namespace {

bool PrimaryButtonIsDown()
{
    return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
}

}  // namespace

// Where the process can still act, the button that its press put down goes
// up, rather than stay down for the whole desktop until the user clicks.
TEST(Crash, DuringAHoldLetsGoOfTheButton)
{
    ASSERT_FALSE(PrimaryButtonIsDown());
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(shared::StartNextToUs(L"QuorvelCrashingMidHold.exe", false, &process));
    COwnedHandle processHandle(process.hProcess), threadHandle(process.hThread);
    // A crashed process with no debugger to wait for ends at once.
    ASSERT_EQ(::WaitForSingleObject(processHandle.Get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the crashed process did not end";
    DWORD dwExitCode = 0;
    ::GetExitCodeProcess(processHandle.Get(), &dwExitCode);
    EXPECT_EQ(dwExitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION)) << "3: the hold never began";
    bool bDown = PrimaryButtonIsDown();
    if (bDown)
        ::mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);  // for the tests that follow
    EXPECT_FALSE(bDown) << "the button stayed down after the crash";
}
