// One running copy on the desktop: two would press twice for every jump, each
// for its own time. A start that finds a copy running asks it to the front
// and ends.
//
// The running copy holds a named mutex of the desktop from its start until
// its input has stopped, and the system lets go of it when the copy's process
// ends: a start that takes it knows from the kernel that no other copy holds
// it, and runs. A start that cannot take it asks the marked copy on the
// desktop to the front; the copy answers. A start whose wait has lasted
// kStartBoundMs runs without the mutex, whatever holds it or answers: a
// squatted name, or windows that claim to be a copy, only delay a start.
// Every start that runs tells the copies marked beside it, and of two copies
// that hear of each other, the one outranked ends.
#pragma once

#include <windows.h>

#include "copynames.h"

// The properties of a running copy's window (kRunningCopyMark, its process id,
// and kRunningCopyStanding) are set by the copy itself once it runs, and
// removed as its dialog begins to end. The standing says whether it holds the
// mutex (kStandingLocked).

// Sent to the running copy's window by a second start, with no window: the
// copy's dialog comes to the front itself, with the box open over it where
// there is one. Posted by a copy that begins to run, with its own window in
// wParam: a copy that hears of another that outranks it ends, and one that
// hears of another that it outranks tells it of itself in turn. Registered by
// name, since a number of the application's own range means whatever each
// program makes of it, and another's broadcast can carry it.
extern const UINT WM_QUORVEL_TO_THE_FRONT;
// Posted to a copy that is to end, as its close box would end it.
extern const UINT WM_QUORVEL_CLOSE;

// What a copy's window answers a request to the front. Any other answer, 0
// as a window of another program gives, comes from no copy.
const LRESULT kBroughtToTheFront = 0x51A7F0;
// Marked, the copy has not shown its dialog yet: it comes to the front as it does.
const LRESULT kComesToTheFrontOnceShown = 0x51A7F1;
// Unmarked: its dialog has begun to end, or it is no running copy yet.
const LRESULT kNotRunning = 0x51A7F2;

// A copy's answer: marked, with its dialog shown or not.
LRESULT ReplyToTheFront(bool bMarked, bool bDialogShown);

// TRUE where a copy of their rights and standing stays beside one of ours,
// and ours ends: rights first, then the mutex, then the lower process id.
bool Outranks(bool bTheyElevated, DWORD dwTheirs, DWORD dwTheirProcessId, bool bWeElevated, DWORD dwOurs,
              DWORD dwOurProcessId);

// What a start needs of the system.
struct CStartSystem {
    BOOL(WINAPI* pfnEnumWindows)(WNDENUMPROC lpEnumFunc, LPARAM lParam);
    DWORD(WINAPI* pfnGetWindowThreadProcessId)(HWND hWnd, LPDWORD lpdwProcessId);
    HANDLE(WINAPI* pfnGetProp)(HWND hWnd, LPCWSTR lpString);
    DWORD(WINAPI* pfnGetCurrentProcessId)();
    DWORD(WINAPI* pfnGetTickCount)();
    // A process's rights, from its token, which a window cannot claim; TRUE
    // where it cannot be read, as a process of more rights keeps it.
    bool (*pfnIsElevated)(DWORD dwProcessId);
    // Up to dwWaitMs for the mutex, answering what is sent to this thread's
    // windows meanwhile: WAIT_OBJECT_0 or WAIT_ABANDONED once this process
    // holds it, WAIT_TIMEOUT otherwise.
    DWORD (*pfnWaitForLock)(DWORD dwWaitMs);
    // The properties of this copy's own window.
    void (*pfnMark)(LPCWSTR lpString, HANDLE hData);
    void (*pfnUnmark)(LPCWSTR lpString);
    // Sends the request to the front, up to dwWaitMs, answering what is sent
    // to this thread meanwhile: TRUE and the answer where the window answered.
    BOOL (*pfnSendToTheFront)(HWND hCopy, DWORD dwWaitMs, LRESULT* plAnswer);
    // Posts this copy's window to a copy's, as a copy that begins to run.
    void (*pfnTellOfThisCopy)(HWND hCopy);
    void (*pfnAskToClose)(HWND hCopy);
};

// TRUE when a copy runs already and has served this start's request to the
// front; FALSE when this start is to run, its window marked. Decides within
// kStartBoundMs, and a send's kAnswerWaitMs at most where it falls on the
// bound's end.
bool HandOverToRunningCopy(const CStartSystem& system);
const DWORD kStartBoundMs = 2000;
const DWORD kAnswerWaitMs = 300;

// What a running copy, whose window is hOurs, does on hearing of the copy
// whose window is hTheirs: nothing, where either is no marked copy, ends
// where it is outranked, or tells the other of itself.
enum class Heard { Nothing, Outranked, Outranks };
Heard HearOfCopy(const CStartSystem& system, HWND hOurs, HWND hTheirs);

// As the copy's dialog begins to end: its marks go, so that a start from then
// on waits for the mutex, which the copy lets go of once its input has stopped.
void UnmarkRunningCopy(const CStartSystem& system);

// What a start needs of this desktop, as the system gives it.
extern const CStartSystem kThisDesktop;

// The same on this desktop, with a hidden window of this process's own,
// registered with hInstance, which lives until the copy's dialog goes.
bool HandOverToRunningCopy(HINSTANCE hInstance);
// As the copy's dialog shows: requests to the front and to close that came
// before reach it now.
void ShowRunningCopy(HWND hDialog);
// The same on this desktop.
void UnmarkRunningCopy();
// Once the copy's input has stopped: it lets go of the mutex, and its window goes.
void CloseRunningCopy();
