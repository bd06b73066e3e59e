#include "oneinstance.h"

#include "../framework/afxwin.h"

const wchar_t kRunningCopyMark[] = L"Quorvel.RunningCopy";
const wchar_t kStartTicket[] = L"Quorvel.Start.Ticket";
const wchar_t kStartAlive[] = L"Quorvel.Start.Alive";
const UINT WM_QUORVEL_TO_THE_FRONT = ::RegisterWindowMessageW(L"Quorvel.ToTheFront.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}");

namespace {

const DWORD kChoosing = 1;
const DWORD kPollMs = 10;

HANDLE AsProp(DWORD dwValue)
{
    return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(dwValue));
}

DWORD FromProp(HANDLE hData)
{
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(hData));
}

template <typename Each>
struct Visitor {
    const CStartSystem* pSystem;
    DWORD dwThisProcessId;
    Each* pEach;

    static BOOL CALLBACK Visit(HWND hWnd, LPARAM lParam)
    {
        Visitor* pVisitor = reinterpret_cast<Visitor*>(lParam);
        // A window destroyed during the look has no process, and no properties.
        DWORD dwProcessId = 0;
        pVisitor->pSystem->windows.pfnGetWindowThreadProcessId(hWnd, &dwProcessId);
        if (dwProcessId == 0 || dwProcessId == pVisitor->dwThisProcessId)
            return TRUE;
        return (*pVisitor->pEach)(hWnd, dwProcessId) ? TRUE : FALSE;
    }
};

// Calls each(hWnd, dwProcessId) for the top-level windows of other processes
// until it returns false.
template <typename Each>
void ForEachOtherWindow(const CStartSystem& system, DWORD dwThisProcessId, Each each)
{
    Visitor<Each> visitor = { &system, dwThisProcessId, &each };
    system.windows.pfnEnumWindows(&Visitor<Each>::Visit, reinterpret_cast<LPARAM>(&visitor));
}

DWORD HighestTicket(const CStartSystem& system, DWORD dwThisProcessId)
{
    DWORD dwHighest = 0;
    ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD) {
        DWORD dwTheirs = FromProp(system.windows.pfnGetProp(hWnd, kStartTicket));
        if (dwTheirs > kChoosing && dwTheirs - 1 > dwHighest)
            dwHighest = dwTheirs - 1;
        return true;
    });
    return dwHighest;
}

// A start that is choosing its ticket, or holds a lower one (the lower
// process id first where two are alike), goes first.
bool IsAnyStartAhead(const CStartSystem& system, DWORD dwThisProcessId, DWORD dwTicket)
{
    bool bAhead = false;
    ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD dwProcessId) {
        DWORD dwTheirs = FromProp(system.windows.pfnGetProp(hWnd, kStartTicket));
        if (dwTheirs == 0)
            return true;
        // One that has shown no sign of life for so long has stopped.
        DWORD dwAlive = FromProp(system.windows.pfnGetProp(hWnd, kStartAlive));
        if (static_cast<LONG>(system.pfnGetTickCount() - dwAlive) > static_cast<LONG>(kStartGoneMs))
            return true;
        bAhead = dwTheirs == kChoosing || dwTheirs - 1 < dwTicket
            || (dwTheirs - 1 == dwTicket && dwProcessId < dwThisProcessId);
        return !bAhead;
    });
    return bAhead;
}

}  // namespace

bool TakesThePlaceOf(DWORD dwThisProcessId, DWORD dwRunningProcessId, const CElevationQuery& query)
{
    BOOL bThisElevated = FALSE;
    BOOL bRunningElevated = TRUE;
    return query.pfnIsElevated(dwThisProcessId, &bThisElevated) && bThisElevated
        && query.pfnIsElevated(dwRunningProcessId, &bRunningElevated) && !bRunningElevated;
}

HWND FindRunningCopy(const CStartSystem& system, bool bWhosePlaceItTakes)
{
    const DWORD dwThisProcessId = system.pfnGetCurrentProcessId();
    HWND hFound = nullptr;
    ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD dwProcessId) {
        if (FromProp(system.windows.pfnGetProp(hWnd, kRunningCopyMark)) != dwProcessId
            || TakesThePlaceOf(dwThisProcessId, dwProcessId, system.rights) != bWhosePlaceItTakes)
            return true;
        hFound = hWnd;
        return false;
    });
    return hFound;
}

bool HandOverToRunningCopy(const CStartSystem& system)
{
    const DWORD dwThisProcessId = system.pfnGetCurrentProcessId();
    system.pfnMark(kStartAlive, AsProp(system.pfnGetTickCount()));
    system.pfnMark(kStartTicket, AsProp(kChoosing));
    const DWORD dwTicket = HighestTicket(system, dwThisProcessId) + 1;
    system.pfnMark(kStartTicket, AsProp(dwTicket + 1));
    while (IsAnyStartAhead(system, dwThisProcessId, dwTicket)) {
        system.pfnSleep(kPollMs);
        system.pfnMark(kStartAlive, AsProp(system.pfnGetTickCount()));
    }

    // This start's turn: until it gives up its ticket, no other start looks.
    const DWORD dwTurnStart = system.pfnGetTickCount();
    HWND hAsked = nullptr;
    for (;;) {
        HWND hRunning = FindRunningCopy(system, false);
        if (hRunning != nullptr) {
            system.pfnUnmark(kStartTicket);
            system.pfnAskToTheFront(hRunning);
            return true;
        }
        // A copy whose place this one takes goes before this one is marked,
        // so that a start after this one finds only this one.
        hRunning = FindRunningCopy(system, true);
        if (hRunning == nullptr || system.pfnGetTickCount() - dwTurnStart >= kTakeOverWaitMs)
            break;
        if (hRunning != hAsked)
            system.pfnAskToClose(hRunning);
        hAsked = hRunning;
        system.pfnWaitForEnd(hRunning, kPollMs);
        system.pfnMark(kStartAlive, AsProp(system.pfnGetTickCount()));
    }
    system.pfnMark(kRunningCopyMark, AsProp(dwThisProcessId));
    system.pfnUnmark(kStartTicket);
    return false;
}

// ---------------------------------------------------------------------------
// This desktop.

namespace {

HWND g_hCopyWindow = nullptr;

// What another start asks of this copy is its dialog's to do; the request
// waits in the queue until the dialog's loop runs.
LRESULT CALLBACK CopyWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CLOSE || (uMsg == WM_QUORVEL_TO_THE_FRONT && uMsg != 0)) {
        CWnd* pMainWnd = AfxGetMainWnd();
        if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr)
            ::SendMessageW(pMainWnd->m_hWnd, uMsg, wParam, lParam);
        return 0;
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

BOOL IsProcessElevated(DWORD dwProcessId, BOOL* pbElevated)
{
    HANDLE hProcess = dwProcessId == ::GetCurrentProcessId()
        ? ::GetCurrentProcess()
        : ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId);
    if (hProcess == nullptr)
        return FALSE;
    HANDLE hToken = nullptr;
    TOKEN_ELEVATION elevation = {};
    DWORD dwSize = 0;
    BOOL bRead = ::OpenProcessToken(hProcess, TOKEN_QUERY, &hToken)
        && ::GetTokenInformation(hToken, TokenElevation, &elevation, sizeof(elevation), &dwSize);
    if (hToken != nullptr)
        ::CloseHandle(hToken);
    ::CloseHandle(hProcess);
    *pbElevated = elevation.TokenIsElevated != 0;
    return bRead;
}

void MarkThisCopy(LPCWSTR lpString, HANDLE hData)
{
    ::SetPropW(g_hCopyWindow, lpString, hData);
}

void UnmarkThisCopy(LPCWSTR lpString)
{
    ::RemovePropW(g_hCopyWindow, lpString);
}

DWORD ProcessOf(HWND hWnd)
{
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    return dwProcessId;
}

// This start, which the user has just started, may take the foreground and
// passes that on: the copy brings itself up.
void AskToTheFront(HWND hCopy)
{
    ::AllowSetForegroundWindow(ProcessOf(hCopy));
    ::PostMessageW(hCopy, WM_QUORVEL_TO_THE_FRONT, 0, 0);
}

void AskToClose(HWND hCopy)
{
    ::PostMessageW(hCopy, WM_CLOSE, 0, 0);
}

void WaitForEnd(HWND hCopy, DWORD dwWaitMs)
{
    HANDLE hProcess = ::OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(hCopy));
    if (hProcess == nullptr) {
        ::Sleep(dwWaitMs);
        return;
    }
    ::WaitForSingleObject(hProcess, dwWaitMs);
    ::CloseHandle(hProcess);
}

const CStartSystem kThisDesktop = {
    { &::EnumWindows, &::GetWindowThreadProcessId, &::GetPropW },
    { &IsProcessElevated },
    &::GetCurrentProcessId,
    &::GetTickCount,
    &::Sleep,
    &MarkThisCopy,
    &UnmarkThisCopy,
    &AskToTheFront,
    &AskToClose,
    &WaitForEnd,
};

const wchar_t kCopyWindowClass[] = L"Quorvel.Copy";

}  // namespace

bool HandOverToRunningCopy()
{
    HINSTANCE hInstance = ::GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CopyWindowProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kCopyWindowClass;
    ::RegisterClassW(&wc);
    // Hidden, and a tool window, so that it shows nowhere.
    g_hCopyWindow = ::CreateWindowExW(WS_EX_TOOLWINDOW, kCopyWindowClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, hInstance, nullptr);
    // Without a window this start can meet no other, and runs.
    if (g_hCopyWindow == nullptr)
        return false;
    // A second start of lower rights, where this copy runs as administrator,
    // may still ask it to the front.
    ::ChangeWindowMessageFilterEx(g_hCopyWindow, WM_QUORVEL_TO_THE_FRONT, MSGFLT_ALLOW, nullptr);
    return HandOverToRunningCopy(kThisDesktop);
}

void UnmarkRunningCopy()
{
    if (g_hCopyWindow != nullptr)
        UnmarkThisCopy(kRunningCopyMark);
}
