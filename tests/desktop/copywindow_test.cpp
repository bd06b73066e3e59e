// A copy's hidden window and what the start asks of the desktop, on a running
// copy of the program: the window passes a request to close and one to the
// front on to the dialog, the rights of a process are read, and a wait for a
// copy's end ends with it.
#include <gtest/gtest.h>

#include <string>

#include "../../start/oneinstance.h"

namespace {

std::wstring NextToThisExe(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + name;
}

bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

struct Found {
    DWORD dwProcessId;
    const wchar_t* className;  // null: a visible window
    HWND hWnd;
};

BOOL CALLBACK FindWindowOf(HWND hWnd, LPARAM lParam)
{
    Found* found = reinterpret_cast<Found*>(lParam);
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    wchar_t className[64] = {};
    ::GetClassNameW(hWnd, className, _countof(className));
    bool match = found->className != nullptr ? wcscmp(className, found->className) == 0 : ::IsWindowVisible(hWnd) != 0;
    if (dwProcessId != found->dwProcessId || !match)
        return TRUE;
    found->hWnd = hWnd;
    return FALSE;
}

HWND WindowOf(DWORD dwProcessId, const wchar_t* className)
{
    Found found = { dwProcessId, className, nullptr };
    ::EnumWindows(&FindWindowOf, reinterpret_cast<LPARAM>(&found));
    return found.hWnd;
}

// A copy of the program, from the opening of its dialog until it ends.
class RunningCopy {
public:
    RunningCopy()
    {
        std::wstring exe = NextToThisExe(L"Quorvel.exe");
        STARTUPINFOW si = { sizeof(si) };
        if (!::CreateProcessW(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi))
            return;
        for (DWORD since = ::GetTickCount(); ::GetTickCount() - since < 20000; ::Sleep(20)) {
            m_hCopyWindow = WindowOf(m_pi.dwProcessId, kCopyWindowClass);
            m_hDialog = WindowOf(m_pi.dwProcessId, nullptr);
            if (m_hCopyWindow != nullptr && m_hDialog != nullptr && ::GetPropW(m_hCopyWindow, kRunningCopyMark))
                break;
        }
    }
    ~RunningCopy()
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
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool IsUp() const { return m_hDialog != nullptr && m_hCopyWindow != nullptr; }
    HWND CopyWindow() const { return m_hCopyWindow; }
    HWND Dialog() const { return m_hDialog; }
    DWORD ProcessId() const { return m_pi.dwProcessId; }
    bool HasEnded(DWORD dwWaitMs) const { return ::WaitForSingleObject(m_pi.hProcess, dwWaitMs) == WAIT_OBJECT_0; }
    HANDLE Process() const { return m_pi.hProcess; }

private:
    PROCESS_INFORMATION m_pi = {};
    HWND m_hCopyWindow = nullptr;
    HWND m_hDialog = nullptr;
};

BOOL IsElevatedByItsToken(HANDLE hProcess)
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

}  // namespace

TEST(CopyWindow, PassesARequestToCloseOnToTheDialogAndTheWaitForTheEndEndsWithIt)
{
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    DWORD since = ::GetTickCount();
    EXPECT_FALSE(kThisDesktop.pfnWaitForEnd(copy.CopyWindow(), 200)) << "the copy runs on";
    EXPECT_GE(::GetTickCount() - since, 150u) << "the wait did not wait";

    ASSERT_TRUE(::PostMessageW(copy.CopyWindow(), WM_CLOSE, 0, 0));
    since = ::GetTickCount();
    EXPECT_TRUE(kThisDesktop.pfnWaitForEnd(copy.CopyWindow(), 10000)) << "the copy did not end on the request";
    EXPECT_LT(::GetTickCount() - since, 5000u);
    ASSERT_TRUE(copy.HasEnded(2000));
    DWORD exitCode = 1;
    ::GetExitCodeProcess(copy.Process(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

TEST(CopyWindow, PassesARequestToTheFrontOnToTheDialogAndCountsItServed)
{
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    HANDLE hServedBefore = ::GetPropW(copy.CopyWindow(), kFrontRequestsServed);
    ASSERT_TRUE(::PostMessageW(copy.CopyWindow(), WM_QUORVEL_TO_THE_FRONT, 0, 0));
    bool served = false;
    for (DWORD since = ::GetTickCount(); !served && ::GetTickCount() - since < 3000; ::Sleep(10))
        served = ::GetPropW(copy.CopyWindow(), kFrontRequestsServed) != hServedBefore;
    EXPECT_TRUE(served) << "the copy never counted the request served";
    EXPECT_FALSE(copy.HasEnded(0));
}

TEST(CopyWindow, ARequestToTheFrontAfterTheDialogBeganToEndIsNotCountedServed)
{
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    HANDLE hServedBefore = ::GetPropW(copy.CopyWindow(), kFrontRequestsServed);
    // Both wait in the queue: the cancel comes first, and the dialog ends before it reads the other.
    ASSERT_TRUE(::PostMessageW(copy.Dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0));
    ASSERT_TRUE(::PostMessageW(copy.CopyWindow(), WM_QUORVEL_TO_THE_FRONT, 0, 0));
    HANDLE hServed = hServedBefore;
    for (DWORD since = ::GetTickCount(); ::IsWindow(copy.CopyWindow()) && ::GetTickCount() - since < 5000; ::Sleep(1))
        hServed = ::GetPropW(copy.CopyWindow(), kFrontRequestsServed);
    EXPECT_EQ(hServed, hServedBefore) << "a request that no dialog served was counted served";
    EXPECT_TRUE(copy.HasEnded(5000));
}

TEST(StartOnThisDesktop, ReadsTheRightsOfAProcessAsItsTokenHasThemAndNoneOfOneThatIsNotThere)
{
    BOOL bElevated = 2;
    ASSERT_TRUE(kThisDesktop.rights.pfnIsElevated(::GetCurrentProcessId(), &bElevated));
    EXPECT_EQ(bElevated != FALSE, IsElevatedByItsToken(::GetCurrentProcess()) != FALSE);

    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    bElevated = 2;
    ASSERT_TRUE(kThisDesktop.rights.pfnIsElevated(copy.ProcessId(), &bElevated));
    EXPECT_EQ(bElevated != FALSE, IsElevatedByItsToken(copy.Process()) != FALSE);

    const DWORD kNoSuchProcess = 0xFFFFFFF0;
    EXPECT_FALSE(kThisDesktop.rights.pfnIsElevated(kNoSuchProcess, &bElevated));
}

TEST(CopyWindow, LetsAStartWithoutAdministratorRightsAskACopyWithThemToTheFront)
{
    if (UnderWine())
        GTEST_SKIP() << "Wine has no UIPI: a message from a process of lower rights reaches any window, filter or not";
    RunningCopy copy;
    ASSERT_TRUE(copy.IsUp());
    if (!IsElevatedByItsToken(copy.Process()))
        GTEST_SKIP() << "the tests do not run as administrator";
    // A thread of lower integrity, as a start without those rights posts from.
    HANDLE hToken = nullptr, hLow = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &hToken));
    ASSERT_TRUE(::DuplicateTokenEx(hToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenImpersonation, &hLow));
    ::CloseHandle(hToken);
    SID_IDENTIFIER_AUTHORITY mandatory = SECURITY_MANDATORY_LABEL_AUTHORITY;
    PSID pMedium = nullptr;
    ASSERT_TRUE(::AllocateAndInitializeSid(&mandatory, 1, SECURITY_MANDATORY_MEDIUM_RID, 0, 0, 0, 0, 0, 0, 0, &pMedium));
    TOKEN_MANDATORY_LABEL label = {};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = pMedium;
    ASSERT_TRUE(::SetTokenInformation(hLow, TokenIntegrityLevel, &label, sizeof(label) + ::GetLengthSid(pMedium)));
    HANDLE hServedBefore = ::GetPropW(copy.CopyWindow(), kFrontRequestsServed);
    ASSERT_TRUE(::SetThreadToken(nullptr, hLow));
    BOOL bPosted = ::PostMessageW(copy.CopyWindow(), WM_QUORVEL_TO_THE_FRONT, 0, 0);
    ::RevertToSelf();
    ::FreeSid(pMedium);
    ::CloseHandle(hLow);
    ASSERT_TRUE(bPosted) << "the copy's window let the request through from lower rights";
    bool served = false;
    for (DWORD since = ::GetTickCount(); !served && ::GetTickCount() - since < 3000; ::Sleep(10))
        served = ::GetPropW(copy.CopyWindow(), kFrontRequestsServed) != hServedBefore;
    EXPECT_TRUE(served);
}
