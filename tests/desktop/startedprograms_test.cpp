// The programs that a test starts end with the test's process, however it
// ends: one left running by a test killed at its time-out would hold the
// desktop's running copy, and every later start of the program would hand
// over to it.
#include <gtest/gtest.h>

#include <string>

#include "../../base/ownedhandle.h"
#include "../../harness/processes.h"
#include "../../harness/program.h"

using namespace harness;

namespace {

// Set for the test's own second process, which starts the program and then
// waits to be ended.
const wchar_t kStarterVariable[] = L"QUORVEL_TEST_STARTS_AND_WAITS";

std::wstring OwnFileName()
{
    wchar_t szPath[MAX_PATH];
    std::wstring path(szPath, ::GetModuleFileNameW(nullptr, szPath, MAX_PATH));
    return path.substr(path.find_last_of(L"\\/") + 1);
}

// The process of the program's main dialog, once it shows.
HANDLE WaitForTheProgramsProcess(DWORD timeoutMs)
{
    HWND hDialog = nullptr;
    WaitUntil([&] { return (hDialog = ::FindWindowW(nullptr, kMainCaption)) != nullptr; }, timeoutMs);
    DWORD dwProcessId = 0;
    if (hDialog == nullptr || ::GetWindowThreadProcessId(hDialog, &dwProcessId) == 0)
        return nullptr;
    return ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, dwProcessId);
}

}  // namespace

// Ended outright, as ctest ends a test at its time-out or Task Manager's
// "End task" does: no code of the test's runs on the way out.
TEST(StartedPrograms, EndWithTheTestsProcessEndedOutright)
{
    if (::GetEnvironmentVariableW(kStarterVariable, nullptr, 0) != 0) {
        Program program;
        if (program.WaitForDialog())
            ::Sleep(INFINITE);
        FAIL() << "the program's dialog did not show";
    }
    ASSERT_EQ(::FindWindowW(nullptr, kMainCaption), nullptr) << "a copy of the program runs already";
    std::wstring arguments = L"--gtest_filter=StartedPrograms.EndWithTheTestsProcessEndedOutright";
    ::SetEnvironmentVariableW(kStarterVariable, L"1");
    PROCESS_INFORMATION pi;
    BOOL started = shared::StartNextToUs(OwnFileName().c_str(), false, &pi, arguments.c_str());
    ::SetEnvironmentVariableW(kStarterVariable, nullptr);
    ASSERT_TRUE(started);
    COwnedHandle starter(pi.hProcess), starterThread(pi.hThread);

    COwnedHandle program(WaitForTheProgramsProcess(20000));
    ASSERT_NE(program.Get(), nullptr) << "the second process's program did not show";
    ASSERT_EQ(::WaitForSingleObject(starter.Get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_TRUE(::TerminateProcess(starter.Get(), 1));
    ::WaitForSingleObject(starter.Get(), 10000);

    bool ended = ::WaitForSingleObject(program.Get(), 10000) == WAIT_OBJECT_0;
    if (!ended) {
        ::TerminateProcess(program.Get(), 99);  // for the tests that follow
        ::WaitForSingleObject(program.Get(), 10000);
    }
    EXPECT_TRUE(ended) << "the program outlived the test's process that started it";
}
