// Starting the real Quorvel.exe, or a program beside the tests, and waiting
// on what it shows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "windowquery.h"

namespace harness {

extern const wchar_t kMainCaption[];
extern const wchar_t kAboutCaption[];
extern const wchar_t kFirstPointStatus[];
extern const wchar_t kSecondPointStatus[];

std::wstring ExeDirectory();
// TRUE under Wine, whose ntdll says which Wine it is.
bool UnderWine();
// The ids of a process's threads.
std::vector<DWORD> ThreadsOf(DWORD dwProcessId);
// Starts a program that stands beside this one; its process handle, or null.
HANDLE StartBesideUs(const wchar_t* exeName, const wchar_t* arguments = nullptr);
LONGLONG NowUs();
// Polls cond until it holds or timeoutMs pass; the result of the last poll.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs);
// Under Wine a thread that sends input has work to do when it looks at its
// messages; left undone, the input it sends later, and presses that pass
// while it waits, reach the windows later. A waiting thread does it here.
void HandleThreadMessages();

std::wstring QuorvelPath();
// TRUE once a window of the process carries the running copy's mark.
bool IsMarkedAsRunningCopy(DWORD dwProcessId);
// As the process's token tells it: TokenElevationTypeFull where it runs as
// administrator, TokenElevationTypeLimited where the same user's does not.
TOKEN_ELEVATION_TYPE ElevationTypeOf(HANDLE hProcess);

enum class Box { About, Error };

// The rights a program is started with: the tests' own, which under Wine are
// always an administrator's, or the same user's without them, through the
// token linked to the tests' (as Windows starts a program not run as
// administrator).
enum class Rights { AsTheTests, WithoutAdministrator };

class Program {
public:
    explicit Program(const wchar_t* exeName = L"Quorvel.exe", Rights rights = Rights::AsTheTests);
    explicit Program(Rights rights) : Program(L"Quorvel.exe", rights) {}
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits for the main dialog to show its first status.
    bool WaitForDialog(DWORD timeoutMs = 20000);
    HWND Dialog() const { return m_hDialog; }
    HWND Control(int id) const { return ::GetDlgItem(m_hDialog, id); }
    std::wstring Text(int id) const { return WindowText(Control(id)); }
    std::wstring Status() const;
    bool WaitForStatus(const wchar_t* status, DWORD timeoutMs = 5000) const;
    // Types into the edit box and clicks "设定系数"; for a value that is accepted.
    void SetCoefficient(const wchar_t* text);
    // Opens the box over the main dialog and waits until it shows; null when it does not.
    HWND OpenBox(Box box);

    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE MainThread() const { return m_pi.hThread; }
    HANDLE Process() const { return m_pi.hProcess; }
    bool WaitForExit(DWORD timeoutMs);
    DWORD ExitCode() const;

private:
    PROCESS_INFORMATION m_pi = {};
    HWND m_hDialog = nullptr;
};

}  // namespace harness
