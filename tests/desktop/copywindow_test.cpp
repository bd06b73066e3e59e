// A copy's hidden window and what the start asks of the desktop, on a running
// copy of the program: the window answers a request to the front as a copy,
// publishes the copy's rights, passes a request to close on to the dialog,
// and the copy lets go of the mutex as its dialog ends; a wait of the start
// answers what is sent to its thread.
#include <gtest/gtest.h>

#include <thread>

#include "../../harness/processes.h"
#include "../../harness/windowquery.h"
#include "../../start/oneinstance.h"

namespace {

// A process of the program, until it ends.
class Started {
public:
    explicit Started(bool withoutAdministrator = false)
    {
        if (!shared::StartNextToUs(L"Quorvel.exe", withoutAdministrator, &m_pi))
            m_pi = {};
    }
    ~Started()
    {
        if (m_pi.hProcess == nullptr)
            return;
        if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_pi.hProcess, 1);
            ::WaitForSingleObject(m_pi.hProcess, 5000);
        }
        ::CloseHandle(m_pi.hThread);
        ::CloseHandle(m_pi.hProcess);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool IsThere() const { return m_pi.hProcess != nullptr; }
    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE Process() const { return m_pi.hProcess; }
    bool HasEnded(DWORD dwWaitMs) const { return ::WaitForSingleObject(m_pi.hProcess, dwWaitMs) == WAIT_OBJECT_0; }
    DWORD ExitCode() const
    {
        DWORD code = 1;
        ::GetExitCodeProcess(m_pi.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_pi = {};
};

// A copy of the program, from the opening of its dialog, once it has
// finished its start.
class RunningCopy : public Started {
public:
    RunningCopy()
    {
        for (DWORD since = ::GetTickCount(); IsThere() && ::GetTickCount() - since < 20000; ::Sleep(20)) {
            m_hCopyWindow = harness::FindCopyWindow(ProcessId());
            m_hDialog = harness::FindWindowOfProcess(ProcessId(), [](HWND hWnd) { return ::IsWindowVisible(hWnd) != 0; });
            if (m_hCopyWindow != nullptr && m_hDialog != nullptr && ::GetPropW(m_hCopyWindow, kRunningCopyMark) != nullptr)
                break;
        }
    }

    bool IsUp() const { return m_hDialog != nullptr && m_hCopyWindow != nullptr; }
    HWND CopyWindow() const { return m_hCopyWindow; }
    HWND Dialog() const { return m_hDialog; }
    DWORD Standing() const
    {
        return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(::GetPropW(m_hCopyWindow, kRunningCopyStanding)));
    }

private:
    HWND m_hCopyWindow = nullptr;
    HWND m_hDialog = nullptr;
};

bool IsElevatedByItsToken(HANDLE hProcess)
{
    HANDLE hToken = nullptr;
    TOKEN_ELEVATION elevation = {};
    DWORD dwSize = 0;
    if (::OpenProcessToken(hProcess, TOKEN_QUERY, &hToken)) {
        ::GetTokenInformation(hToken, TokenElevation, &elevation, sizeof(elevation), &dwSize);
        ::CloseHandle(hToken);
    }
    return elevation.TokenIsElevated != 0;
}

LRESULT AskToTheFront(HWND hWnd)
{
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(hWnd, WM_QUORVEL_TO_THE_FRONT, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer))
        return -1;
    return static_cast<LRESULT>(answer);
}

}  // namespace

TEST(CopyWindow, IsMarkedWithTheCopysIdAndTheMutexAndAnswersARequestToTheFrontAsACopy)
{
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    EXPECT_EQ(::GetPropW(copy.CopyWindow(), kRunningCopyMark),
              reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(copy.ProcessId())));
    EXPECT_NE(copy.Standing() & kStandingLocked, 0u) << "the copy runs without the mutex";
    EXPECT_EQ(AskToTheFront(copy.CopyWindow()), kBroughtToTheFront);
    EXPECT_FALSE(copy.HasEnded(0));
}

TEST(CopyWindow, PassesARequestToCloseOnToTheDialogAndTheCopyLetsGoOfTheMutexAsItEnds)
{
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    HANDLE hLock = ::OpenMutexW(SYNCHRONIZE, FALSE, harness::RunningCopyLockName().c_str());
    ASSERT_NE(hLock, nullptr) << "no mutex of that name";
    EXPECT_EQ(::WaitForSingleObject(hLock, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the copy does not hold it";

    ASSERT_TRUE(::PostMessageW(copy.CopyWindow(), WM_QUORVEL_CLOSE, 0, 0));
    EXPECT_TRUE(copy.HasEnded(10000)) << "the copy did not end on the request";
    EXPECT_EQ(copy.ExitCode(), 0u);
    // Let go as its dialog ended, not abandoned as its process did.
    EXPECT_EQ(::WaitForSingleObject(hLock, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    ::ReleaseMutex(hLock);
    ::CloseHandle(hLock);
}

// While it waits for the mutex, a start answers what other threads send.
TEST(StartOnThisDesktop, AWaitForTheLockAnswersWhatIsSentMeanwhile)
{
    // Held by another thread, as by a copy, for the whole row.
    HANDLE hHeld = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE hLetGo = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HANDLE hLock = ::CreateMutexW(nullptr, TRUE, harness::RunningCopyLockName().c_str());
        ::SetEvent(hHeld);
        ::WaitForSingleObject(hLetGo, INFINITE);
        ::ReleaseMutex(hLock);
        ::CloseHandle(hLock);
    });
    ::WaitForSingleObject(hHeld, INFINITE);
    HWND hWnd = ::CreateWindowExW(0, L"STATIC", nullptr, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hWnd, nullptr);
    DWORD answeredInMs = 0xFFFFFFFF;
    std::thread sender([&] {
        ::Sleep(50);
        DWORD since = ::GetTickCount();
        DWORD_PTR answer;
        if (::SendMessageTimeoutW(hWnd, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer))
            answeredInMs = ::GetTickCount() - since;
    });
    DWORD since = ::GetTickCount();
    EXPECT_EQ(kThisDesktop.pfnWaitForLock(600), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD waitedMs = ::GetTickCount() - since;
    sender.join();
    ::SetEvent(hLetGo);
    holder.join();
    ::CloseHandle(hHeld);
    ::CloseHandle(hLetGo);
    ::DestroyWindow(hWnd);
    EXPECT_LT(answeredInMs, 300u) << "the message waited for the end of the wait";
    EXPECT_GE(waitedMs, 550u) << "the wait ended on the message";
}

TEST(CopyWindow, LetsAStartWithoutAdministratorRightsAskACopyWithThemToTheFront)
{
    if (shared::UnderWine())
        GTEST_SKIP() << "a row for Windows: Wine has no UIPI, and a message from a process of lower rights reaches "
                        "any window, filter or not";
    if (shared::ElevationTypeOf(::GetCurrentProcess()) != TokenElevationTypeFull)
        GTEST_SKIP() << "the tests do not run as administrator";
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    ASSERT_TRUE(IsElevatedByItsToken(copy.Process()));
    // A second start of medium integrity, in a process of its own, as UIPI judges processes.
    Started without(true);
    ASSERT_TRUE(without.IsThere()) << "a program without administrator rights cannot be started from here";
    ASSERT_EQ(shared::ElevationTypeOf(without.Process()), TokenElevationTypeLimited);
    EXPECT_TRUE(without.HasEnded(3000)) << "the start without those rights did not reach the copy, and runs";
    EXPECT_EQ(without.ExitCode(), 0u);
    EXPECT_FALSE(copy.HasEnded(0));
}
