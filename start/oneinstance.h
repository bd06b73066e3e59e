// One running copy on the desktop: two would press twice for every jump, each
// for its own time. A start that finds a copy running asks it to the front
// and ends.
//
// Each copy has a hidden window of its own from its first moment, and the
// starts meet there: in its properties a start takes a ticket, as at a
// baker's, and the start with the lowest ticket looks for a running copy and,
// finding none, marks its window as the running copy before the next start
// looks. There is nothing that another program can hold to keep a start
// waiting: a start that stops with a ticket is passed over once it has shown
// no sign of life for kStartGoneMs. So a start passed over can go on and mark
// itself beside another: each looks again after its mark, and of two marked
// copies one that still looks again gives way to one that has finished its
// start, and between two that look again the later ticket gives way.
#pragma once

#include <windows.h>

// The property of a running copy's window: its process id. Set before its
// dialog opens, so that a copy still opening is found as one; gone as soon
// as the dialog begins to end.
extern const wchar_t kRunningCopyMark[];
// A start's ticket, while it has one: 1 while it is choosing it, the ticket
// + 1 after. Set only while it waits its turn and looks.
extern const wchar_t kStartTicket[];
// Its ticket + 1 from its mark until it has looked again.
extern const wchar_t kStartLooksAgain[];
// The tick count at which a start with a ticket last showed a sign of life.
extern const wchar_t kStartAlive[];
// How many requests to the front the running copy's dialog has served: a
// start that asks waits for it to change, since a copy whose dialog ends
// before it reads the request never serves it.
extern const wchar_t kFrontRequestsServed[];

// Posted to the running copy's window by a second start: the copy's dialog
// comes to the front itself, with the box open over it where there is one.
// Registered by name, since a number of the application's own range means
// whatever each program makes of it, and another's broadcast can carry it.
extern const UINT WM_QUORVEL_TO_THE_FRONT;

// What looking at the desktop's windows needs of the system.
struct CWindowQuery {
    BOOL(WINAPI* pfnEnumWindows)(WNDENUMPROC lpEnumFunc, LPARAM lParam);
    DWORD(WINAPI* pfnGetWindowThreadProcessId)(HWND hWnd, LPDWORD lpdwProcessId);
    HANDLE(WINAPI* pfnGetProp)(HWND hWnd, LPCWSTR lpString);
};

// What telling a copy run as administrator from one that is not needs of the
// system: FALSE when the process's rights cannot be read.
struct CElevationQuery {
    BOOL (*pfnIsElevated)(DWORD dwProcessId, BOOL* pbElevated);
};

// TRUE when this start, run as administrator, is to take the place of the
// running copy in that process, which runs without: that copy's presses and
// hook cannot reach a game run as administrator. Where either's rights are
// unknown, the start hands over.
bool TakesThePlaceOf(DWORD dwThisProcessId, DWORD dwRunningProcessId, const CElevationQuery& query);

// What a start needs of the system: the desktop's windows, rights, time, the
// properties of this copy's own window, and a word to another copy.
struct CStartSystem {
    CWindowQuery windows;
    CElevationQuery rights;
    DWORD(WINAPI* pfnGetCurrentProcessId)();
    DWORD(WINAPI* pfnGetTickCount)();
    void(WINAPI* pfnSleep)(DWORD dwMilliseconds);
    void (*pfnMark)(LPCWSTR lpString, HANDLE hData);
    void (*pfnUnmark)(LPCWSTR lpString);
    // Posted, so that a copy that hangs keeps the request until it goes on.
    void (*pfnAskToTheFront)(HWND hCopy);
    // As its close box would.
    void (*pfnAskToClose)(HWND hCopy);
    // Up to dwWaitMs for the copy's process to end; TRUE once it has.
    bool (*pfnWaitForEnd)(HWND hCopy, DWORD dwWaitMs);
};

// The window of another running copy: a top-level window that its own
// process has marked as one, and whose place this start takes, or not, as
// asked; one that has finished its start before one still in it. Never
// hPassedOver. Null when there is none.
HWND FindRunningCopy(const CStartSystem& system, bool bWhosePlaceItTakes, HWND hPassedOver = nullptr);

// TRUE when a copy runs already and has served this start's request to the
// front, or holds it while it hangs; FALSE when this start is to run, its
// window marked as the running copy's. Waits only for other starts at the
// same moment, kStartGoneMs at most for one that has stopped, kAnswerWaitMs
// for a copy to serve the request, and, where this start takes a copy's
// place, up to kTakeOverWaitMs from its first request to close for that
// copy's end.
bool HandOverToRunningCopy(const CStartSystem& system);
const DWORD kStartGoneMs = 2000;
const DWORD kTakeOverWaitMs = 2000;
const DWORD kAnswerWaitMs = 300;

// TRUE when a tick count read at dwThenMs is more than dwMs before dwNowMs,
// across the wrap of the count every 49.7 days.
inline bool IsLongerAgo(DWORD dwNowMs, DWORD dwThenMs, DWORD dwMs)
{
    return dwNowMs - dwThenMs > dwMs;
}

// What a start needs of this desktop, as the system gives it.
extern const CStartSystem kThisDesktop;
// The class of a copy's hidden window.
extern const wchar_t kCopyWindowClass[];

// The same on this desktop, with a hidden window of this process's own,
// which lives as long as the process.
bool HandOverToRunningCopy();
// As the copy's dialog begins to end: a start from then on runs by itself
// instead of handing over to a copy about to go.
void UnmarkRunningCopy();
