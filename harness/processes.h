// Starting a program that stands next to the tests' exe, with the tests'
// rights or without administrator rights, and reading a process's rights:
// for the harness, and the desktop tests alike.
#pragma once

#include <windows.h>

#include <string>

namespace shared {

inline std::wstring ExeDirectory()
{
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

// TRUE under Wine, whose ntdll says which Wine it is.
inline bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// As the process's token tells it: TokenElevationTypeFull where it runs as
// administrator, TokenElevationTypeLimited where the same user's does not.
inline TOKEN_ELEVATION_TYPE ElevationTypeOf(HANDLE hProcess)
{
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    HANDLE hToken = nullptr;
    DWORD size = 0;
    if (::OpenProcessToken(hProcess, TOKEN_QUERY, &hToken)) {
        ::GetTokenInformation(hToken, TokenElevationType, &type, sizeof(type), &size);
        ::CloseHandle(hToken);
    }
    return type;
}

// The tests' token's linked one, of medium integrity where the tests run as
// administrator, as a primary token to start a process with; null where
// there is none. Under Wine, where every process runs as administrator, a
// process started with it does not.
inline HANDLE TokenWithoutAdministrator()
{
    HANDLE hOwn = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &hOwn))
        return nullptr;
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    HANDLE hPrimary = nullptr;
    if (::GetTokenInformation(hOwn, TokenLinkedToken, &linked, sizeof(linked), &size)) {
        ::DuplicateTokenEx(linked.LinkedToken, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation, TokenPrimary,
                           &hPrimary);
        ::CloseHandle(linked.LinkedToken);
    }
    ::CloseHandle(hOwn);
    return hPrimary;
}

// A job that ends its programs once its last handle closes, with its owner
// or with its owner's process, however that ends; null where the system
// gives none.
inline HANDLE CreateJobThatEndsItsProgramsOnClose()
{
    HANDLE hJob = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (hJob != nullptr
        && !::SetInformationJobObject(hJob, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        ::CloseHandle(hJob);
        hJob = nullptr;
    }
    return hJob;
}

// The job of every program the tests start, which ends them as the tests'
// process ends, however it ends: a test killed at its time-out, or ended
// outright, leaves no program behind to hold the desktop's running copy for
// the tests that follow. Never closed here: the system closes it with the
// process.
inline HANDLE JobOfTheTestsPrograms()
{
    static const HANDLE s_hJob = CreateJobThatEndsItsProgramsOnClose();
    return s_hJob;
}

// Lets a program started suspended run, once it is in the tests' job: it
// never runs outside it. Where it cannot join (Windows 7, when the tests
// themselves run in a job that allows none inside it), it runs all the same.
inline BOOL RunInTheTestsJob(PROCESS_INFORMATION* pi)
{
    HANDLE hJob = JobOfTheTestsPrograms();
    if (hJob != nullptr)
        ::AssignProcessToJobObject(hJob, pi->hProcess);
    if (::ResumeThread(pi->hThread) != DWORD(-1))
        return TRUE;
    ::TerminateProcess(pi->hProcess, 1);
    ::CloseHandle(pi->hThread);
    ::CloseHandle(pi->hProcess);
    *pi = {};
    return FALSE;
}

// Starts exeName next to the tests' exe, in that folder, with the tests'
// rights or, withoutAdministrator, with the linked token, and the arguments
// given, in the tests' job: FALSE where it could not.
inline BOOL StartNextToUs(const wchar_t* exeName, bool withoutAdministrator, PROCESS_INFORMATION* pi,
                          const wchar_t* arguments = nullptr)
{
    std::wstring path = ExeDirectory() + L"\\" + exeName;
    std::wstring commandLine = L"\"" + path + L"\"";
    if (arguments != nullptr)
        commandLine += std::wstring(L" ") + arguments;
    STARTUPINFOW si = { sizeof(si) };
    if (!withoutAdministrator)
        return ::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                ExeDirectory().c_str(), &si, pi)
            && RunInTheTestsJob(pi);
    HANDLE hToken = TokenWithoutAdministrator();
    if (hToken == nullptr)
        return FALSE;
    // Windows may want a privilege for the one that the other call does not.
    BOOL started = ::CreateProcessAsUserW(hToken, path.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                                          CREATE_SUSPENDED, nullptr, ExeDirectory().c_str(), &si, pi)
        || ::CreateProcessWithTokenW(hToken, 0, path.c_str(), &commandLine[0], CREATE_SUSPENDED, nullptr,
                                     ExeDirectory().c_str(), &si, pi);
    ::CloseHandle(hToken);
    return started && RunInTheTestsJob(pi);
}

}  // namespace shared
