#include "program.h"

#include "windowquery.h"
#include "processes.h"

#include "../start/copynames.h"

#include <tlhelp32.h>

namespace harness {

const wchar_t kMainCaption[] = L"跳一跳辅助 By Pellum";
const wchar_t kAboutCaption[] = L"关于 Quorvel";
const wchar_t kFirstPointStatus[] = L"等待选择第一个点";
const wchar_t kSecondPointStatus[] = L"等待选择第二个点";

namespace {
const int kStatusId = 1005;
const int kEditId = 1000;
const int kSetButtonId = 1003;
}  // namespace

std::wstring ExeDirectory()
{
    return shared::ExeDirectory();
}

bool UnderWine()
{
    return shared::UnderWine();
}

std::vector<DWORD> ThreadsOf(DWORD dwProcessId)
{
    std::vector<DWORD> threads;
    HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return threads;
    THREADENTRY32 entry = { sizeof(entry) };
    for (BOOL more = ::Thread32First(hSnapshot, &entry); more; more = ::Thread32Next(hSnapshot, &entry))
        if (entry.th32OwnerProcessID == dwProcessId)
            threads.push_back(entry.th32ThreadID);
    ::CloseHandle(hSnapshot);
    return threads;
}

HANDLE StartBesideUs(const wchar_t* exeName, const wchar_t* arguments)
{
    PROCESS_INFORMATION pi;
    if (!shared::StartNextToUs(exeName, false, &pi, arguments))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

std::wstring QuorvelPath()
{
    return ExeDirectory() + L"\\Quorvel.exe";
}

bool IsMarkedAsRunningCopy(DWORD dwProcessId)
{
    return FindWindowOfProcess(dwProcessId, [&](HWND hWnd) {
               return ::GetPropW(hWnd, kRunningCopyMark) == reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dwProcessId));
           }) != nullptr;
}

TOKEN_ELEVATION_TYPE ElevationTypeOf(HANDLE hProcess)
{
    return shared::ElevationTypeOf(hProcess);
}

LONGLONG NowUs()
{
    static LONGLONG frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return c.QuadPart / frequency * 1000000 + c.QuadPart % frequency * 1000000 / frequency;
}

bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        if (cond())
            return true;
        if (::GetTickCount() - start > timeoutMs)
            return cond();
        ::Sleep(5);
        HandleThreadMessages();
    }
}

void HandleThreadMessages()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
}

// ---------------------------------------------------------------------------

Program::Program(const wchar_t* exeName, Rights rights)
{
    if (!shared::StartNextToUs(exeName, rights == Rights::WithoutAdministrator, &m_pi))
        m_pi = {};
}

Program::~Program()
{
    if (m_pi.hProcess != nullptr) {
        if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_pi.hProcess, 99);
            ::WaitForSingleObject(m_pi.hProcess, 10000);
        }
        ::CloseHandle(m_pi.hThread);
        ::CloseHandle(m_pi.hProcess);
    }
}

bool Program::WaitForDialog(DWORD timeoutMs)
{
    if (m_pi.hProcess == nullptr)
        return false;
    return WaitUntil(
        [this] {
            m_hDialog = FindProcessWindow(m_pi.dwProcessId, kMainCaption);
            return m_hDialog != nullptr && Status() == kFirstPointStatus;
        },
        timeoutMs);
}

std::wstring Program::Status() const
{
    return Text(kStatusId);
}

bool Program::WaitForStatus(const wchar_t* status, DWORD timeoutMs) const
{
    return WaitUntil([&] { return Status() == status; }, timeoutMs);
}

void Program::SetCoefficient(const wchar_t* text)
{
    ::SendMessageW(Control(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    ::SendMessageW(Control(kSetButtonId), BM_CLICK, 0, 0);
}

HWND Program::OpenBox(Box box)
{
    if (box == Box::About) {
        ::PostMessageW(m_hDialog, WM_SYSCOMMAND, 0x0010, 0);
    } else {
        ::SendMessageW(Control(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"abc"));
        ::PostMessageW(Control(kSetButtonId), BM_CLICK, 0, 0);
    }
    const wchar_t* caption = box == Box::About ? kAboutCaption : L"错误";
    HWND hBox = nullptr;
    WaitUntil([&] { return (hBox = FindProcessWindow(m_pi.dwProcessId, caption)) != nullptr; }, 5000);
    return hBox;
}

bool Program::WaitForExit(DWORD timeoutMs)
{
    return m_pi.hProcess != nullptr && ::WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD Program::ExitCode() const
{
    DWORD code = 0;
    ::GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

}  // namespace harness
