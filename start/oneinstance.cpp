#include "oneinstance.h"

#include "../framework/afxwin.h"

const wchar_t kRunningCopyMark[] = L"Quorvel.RunningCopy";
const wchar_t kStartTicket[] = L"Quorvel.Start.Ticket";
const wchar_t kStartAlive[] = L"Quorvel.Start.Alive";
const wchar_t kStartLooksAgain[] = L"Quorvel.Start.LooksAgain";
const wchar_t kFrontRequestsServed[] = L"Quorvel.ToTheFront.Served";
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

DWORD TicketOf(const CStartSystem& system, HWND hWnd)
{
    return FromProp(system.windows.pfnGetProp(hWnd, kStartTicket));
}

bool IsMarkedByItsProcess(const CStartSystem& system, HWND hWnd, DWORD dwProcessId)
{
    return FromProp(system.windows.pfnGetProp(hWnd, kRunningCopyMark)) == dwProcessId;
}

// One that has shown no sign of life for so long has stopped. Read after its
// sign, the count is never before it.
bool HasStopped(const CStartSystem& system, HWND hWnd)
{
    DWORD dwAlive = FromProp(system.windows.pfnGetProp(hWnd, kStartAlive));
    return IsLongerAgo(system.pfnGetTickCount(), dwAlive, kStartGoneMs);
}

// The order of the turns: the lower ticket first, the lower process id first
// where two are alike.
bool GoesBefore(DWORD dwTicket, DWORD dwProcessId, DWORD dwOtherTicket, DWORD dwOtherProcessId)
{
    return dwTicket < dwOtherTicket || (dwTicket == dwOtherTicket && dwProcessId < dwOtherProcessId);
}

DWORD HighestTicket(const CStartSystem& system, DWORD dwThisProcessId)
{
    DWORD dwHighest = 0;
    ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD) {
        DWORD dwTheirs = TicketOf(system, hWnd);
        if (dwTheirs > kChoosing && dwTheirs - 1 > dwHighest)
            dwHighest = dwTheirs - 1;
        return true;
    });
    return dwHighest;
}

// A start that is choosing its ticket, or goes before this one, and has not
// stopped.
bool IsAnyStartAhead(const CStartSystem& system, DWORD dwThisProcessId, DWORD dwTicket)
{
    bool bAhead = false;
    ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD dwProcessId) {
        DWORD dwTheirs = TicketOf(system, hWnd);
        if (dwTheirs == 0 || HasStopped(system, hWnd))
            return true;
        bAhead = dwTheirs == kChoosing || GoesBefore(dwTheirs - 1, dwProcessId, dwTicket, dwThisProcessId);
        return !bAhead;
    });
    return bAhead;
}

// The ticket of a marked copy that still looks again, + 1, or that is about
// to; 0 for one that has finished its start.
DWORD LookingTicketOf(const CStartSystem& system, HWND hWnd)
{
    DWORD dwTheirs = FromProp(system.windows.pfnGetProp(hWnd, kStartLooksAgain));
    return dwTheirs != 0 ? dwTheirs : TicketOf(system, hWnd);
}

// Renews this start's sign of life while it waits.
void Pause(const CStartSystem& system)
{
    system.pfnSleep(kPollMs);
    system.pfnMark(kStartAlive, AsProp(system.pfnGetTickCount()));
}

// What became of a request to the front.
enum class Answer { Served, Held, Lost };

// Served once the copy's count of served requests moves; lost once its mark
// goes, as its dialog begins to end; held by a copy that hangs, which serves
// it when it goes on, after kAnswerWaitMs.
Answer AskToTheFront(const CStartSystem& system, HWND hCopy, DWORD dwCopyProcessId)
{
    const HANDLE hServedBefore = system.windows.pfnGetProp(hCopy, kFrontRequestsServed);
    system.pfnAskToTheFront(hCopy);
    const DWORD dwAskedAt = system.pfnGetTickCount();
    for (;;) {
        if (system.windows.pfnGetProp(hCopy, kFrontRequestsServed) != hServedBefore)
            return Answer::Served;
        if (!IsMarkedByItsProcess(system, hCopy, dwCopyProcessId))
            return Answer::Lost;
        if (IsLongerAgo(system.pfnGetTickCount(), dwAskedAt, kAnswerWaitMs))
            return Answer::Held;
        Pause(system);
    }
}

// After this start's mark: the marked copy that it gives way to, if any, or
// none once no other start that holds a ticket stands marked beside it. A
// copy whose place it takes, which may have come since its first look, is
// asked to close.
HWND LookAgain(const CStartSystem& system, DWORD dwThisProcessId, DWORD dwTicket)
{
    for (;;) {
        HWND hGivesWayTo = nullptr;
        bool bAnotherLooks = false;
        ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD dwProcessId) {
            if (!IsMarkedByItsProcess(system, hWnd, dwProcessId))
                return true;
            if (TakesThePlaceOf(dwThisProcessId, dwProcessId, system.rights)) {
                system.pfnAskToClose(hWnd);
                return true;
            }
            DWORD dwTheirs = LookingTicketOf(system, hWnd);
            // One that has finished its start, or stopped in it and holds
            // what it has read; or one whose turn came first.
            if (dwTheirs == 0 || HasStopped(system, hWnd)
                || GoesBefore(dwTheirs - 1, dwProcessId, dwTicket, dwThisProcessId)) {
                hGivesWayTo = hWnd;
                return false;
            }
            // A later one gives way to this one once it looks again.
            bAnotherLooks = true;
            return true;
        });
        if (hGivesWayTo != nullptr || !bAnotherLooks)
            return hGivesWayTo;
        Pause(system);
    }
}

// Asks hRunning to the front: FALSE where the request is lost, as that
// copy's dialog began to end before it read it.
bool HandsOverTo(const CStartSystem& system, HWND hRunning)
{
    DWORD dwRunningProcessId = 0;
    system.windows.pfnGetWindowThreadProcessId(hRunning, &dwRunningProcessId);
    return AskToTheFront(system, hRunning, dwRunningProcessId) != Answer::Lost;
}

}  // namespace

bool TakesThePlaceOf(DWORD dwThisProcessId, DWORD dwRunningProcessId, const CElevationQuery& query)
{
    BOOL bThisElevated = FALSE;
    BOOL bRunningElevated = TRUE;
    return query.pfnIsElevated(dwThisProcessId, &bThisElevated) && bThisElevated
        && query.pfnIsElevated(dwRunningProcessId, &bRunningElevated) && !bRunningElevated;
}

HWND FindRunningCopy(const CStartSystem& system, bool bWhosePlaceItTakes, HWND hPassedOver)
{
    // Two copies are marked at once where one hangs: one without
    // administrator rights whose place a copy with them has taken, or one
    // that still looks again and may give way. The first is passed over for
    // the copy with those rights, the second for one that has finished.
    const int kBest = 3;
    const DWORD dwThisProcessId = system.pfnGetCurrentProcessId();
    HWND hFound = nullptr;
    int nFoundRank = -1;
    ForEachOtherWindow(system, dwThisProcessId, [&](HWND hWnd, DWORD dwProcessId) {
        // Rights cannot be read of a copy that has just ended: read after
        // them, its mark tells whether it still runs.
        if (hWnd == hPassedOver || !IsMarkedByItsProcess(system, hWnd, dwProcessId)
            || TakesThePlaceOf(dwThisProcessId, dwProcessId, system.rights) != bWhosePlaceItTakes)
            return true;
        BOOL bElevated = FALSE;
        int nRank = (system.rights.pfnIsElevated(dwProcessId, &bElevated) && bElevated ? 2 : 0)
            + (LookingTicketOf(system, hWnd) == 0 ? 1 : 0);
        if (nRank > nFoundRank && IsMarkedByItsProcess(system, hWnd, dwProcessId)) {
            hFound = hWnd;
            nFoundRank = nRank;
        }
        return nFoundRank != kBest;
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
    while (IsAnyStartAhead(system, dwThisProcessId, dwTicket))
        Pause(system);

    // This start's turn: until it gives up its ticket, no other start looks,
    // unless this one stops for kStartGoneMs.
    HWND hAskedToClose = nullptr;
    DWORD dwFirstAskedAt = 0;
    for (;;) {
        HWND hRunning = FindRunningCopy(system, false, hAskedToClose);
        if (hRunning != nullptr) {
            if (!HandsOverTo(system, hRunning))
                continue;
            system.pfnUnmark(kStartTicket);
            return true;
        }
        // A copy whose place this one takes goes before this one is marked,
        // so that a start after this one finds only this one.
        HWND hPlace = FindRunningCopy(system, true);
        if (hPlace != nullptr && hPlace != hAskedToClose) {
            system.pfnAskToClose(hPlace);
            hAskedToClose = hPlace;
            dwFirstAskedAt = system.pfnGetTickCount();
        } else if (hPlace == nullptr || system.pfnGetTickCount() - dwFirstAskedAt >= kTakeOverWaitMs) {
            // A copy that hangs ends on its request once it goes on. Asked
            // again, since a new process can have its window and id by now.
            if (hPlace != nullptr)
                system.pfnAskToClose(hPlace);
            // Marked, this start gives up its turn: a start held from here on
            // is found by the next as a copy, and asked to the front.
            system.pfnMark(kRunningCopyMark, AsProp(dwThisProcessId));
            system.pfnMark(kStartLooksAgain, AsProp(dwTicket + 1));
            system.pfnUnmark(kStartTicket);
            HWND hGivesWayTo = LookAgain(system, dwThisProcessId, dwTicket);
            if (hGivesWayTo == nullptr)
                break;
            system.pfnUnmark(kRunningCopyMark);
            system.pfnUnmark(kStartLooksAgain);
            continue;
        }
        // A new process can have the window and the id of the one that ended.
        if (system.pfnWaitForEnd(hPlace, kPollMs))
            hAskedToClose = nullptr;
        system.pfnMark(kStartAlive, AsProp(system.pfnGetTickCount()));
    }
    system.pfnUnmark(kStartLooksAgain);
    return false;
}

// ---------------------------------------------------------------------------
// This desktop.

namespace {

HWND g_hCopyWindow = nullptr;

// What another start asks of this copy is its dialog's to do; the request
// waits in the queue until the dialog's loop runs. A request to the front is
// counted as served only while the dialog has not begun to end.
LRESULT CALLBACK CopyWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CLOSE || (uMsg == WM_QUORVEL_TO_THE_FRONT && uMsg != 0)) {
        CWnd* pMainWnd = AfxGetMainWnd();
        bool bDialogUp = pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr;
        if (bDialogUp)
            ::SendMessageW(pMainWnd->m_hWnd, uMsg, wParam, lParam);
        if (uMsg != WM_CLOSE && bDialogUp && ::GetPropW(hWnd, kRunningCopyMark) != nullptr) {
            HANDLE hServed = ::GetPropW(hWnd, kFrontRequestsServed);
            ::SetPropW(hWnd, kFrontRequestsServed, AsProp(FromProp(hServed) + 1));
        }
        return 0;
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// Waits up to dwWaitMs for hObject (none: the time alone), answering what
// other threads send to this one's windows meanwhile: a broadcast, sent to
// every top-level window, waits for this one's answer too.
bool WaitAnswering(HANDLE hObject, DWORD dwWaitMs)
{
    const DWORD dwStart = ::GetTickCount();
    for (;;) {
        DWORD dwWaited = ::GetTickCount() - dwStart;
        DWORD dwLeft = dwWaited >= dwWaitMs ? 0 : dwWaitMs - dwWaited;
        DWORD dwResult = ::MsgWaitForMultipleObjects(hObject != nullptr ? 1 : 0, &hObject, FALSE, dwLeft, QS_SENDMESSAGE);
        if (hObject != nullptr && dwResult == WAIT_OBJECT_0)
            return true;
        if (dwResult == WAIT_TIMEOUT || dwResult == WAIT_FAILED || dwLeft == 0)
            return false;
        // Sent messages are handled inside the call; posted ones wait for
        // the dialog's loop.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void WINAPI SleepAnswering(DWORD dwWaitMs)
{
    WaitAnswering(nullptr, dwWaitMs);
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

bool WaitForEnd(HWND hCopy, DWORD dwWaitMs)
{
    DWORD dwProcessId = ProcessOf(hCopy);
    if (dwProcessId == 0)
        return true;
    HANDLE hProcess = ::OpenProcess(SYNCHRONIZE, FALSE, dwProcessId);
    if (hProcess == nullptr) {
        SleepAnswering(dwWaitMs);
        return false;
    }
    bool bEnded = WaitAnswering(hProcess, dwWaitMs);
    ::CloseHandle(hProcess);
    return bEnded;
}

}  // namespace

const CStartSystem kThisDesktop = {
    { &::EnumWindows, &::GetWindowThreadProcessId, &::GetPropW },
    { &IsProcessElevated },
    &::GetCurrentProcessId,
    &::GetTickCount,
    &SleepAnswering,
    &MarkThisCopy,
    &UnmarkThisCopy,
    &AskToTheFront,
    &AskToClose,
    &WaitForEnd,
};

const wchar_t kCopyWindowClass[] = L"Quorvel.Copy";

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
