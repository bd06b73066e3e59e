#include "oneinstance.h"

#include "../ui/quorveldlg.h"

namespace {

// The marked dialog tells a working copy. These mutexes only keep two starts
// from opening at once: a start owns one until it ends, and a copy opens its
// dialog only once it owns one and has found no marked dialog. The second
// name is for when another program holds the first, or a copy hangs on it
// before its dialog shows: starts then meet there instead.
const wchar_t* const kStartLockNames[] = {
    L"Local\\Quorvel.OneInstance.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}",
    L"Local\\Quorvel.OneInstance.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}.1",
};
const int kStartLocks = sizeof(kStartLockNames) / sizeof(kStartLockNames[0]);
const DWORD kPollMs = 50;

struct Search {
    const CWindowQuery* pQuery;
    HWND hFound;
};

BOOL CALLBACK IsRunningDialog(HWND hWnd, LPARAM lParam)
{
    Search* pSearch = reinterpret_cast<Search*>(lParam);
    // A window destroyed during the search has no process, and no mark.
    DWORD dwProcessId = 0;
    pSearch->pQuery->pfnGetWindowThreadProcessId(hWnd, &dwProcessId);
    HANDLE hMark = pSearch->pQuery->pfnGetProp(hWnd, kMainDialogMark);
    if (dwProcessId == 0 || hMark != reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dwProcessId)))
        return TRUE;
    pSearch->hFound = hWnd;
    return FALSE;
}

const CWindowQuery kSystemWindows = { &::EnumWindows, &::GetWindowThreadProcessId, &::GetPropW };

// Posted, so that a copy that hangs keeps the request until it goes on, and
// this start never waits for it. The copy brings itself up: this start, which
// the user has just started, may take the foreground and passes that on.
bool AskToTheFront(HWND hDialog)
{
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hDialog, &dwProcessId);
    ::AllowSetForegroundWindow(dwProcessId);
    return ::PostMessageW(hDialog, WM_QUORVEL_TO_THE_FRONT, 0, 0) != FALSE;
}

}  // namespace

HWND FindRunningDialog(const CWindowQuery& query)
{
    Search search = { &query, nullptr };
    query.pfnEnumWindows(&IsRunningDialog, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

bool HandOverToRunningCopy()
{
    DWORD dwStart = ::GetTickCount();
    for (int nLock = 0; nLock < kStartLocks; ++nLock) {
        // Each name has its share of the wait; a name it cannot use at all
        // (an object of another type) hands on at once.
        HANDLE hLock = ::CreateMutexW(nullptr, FALSE, kStartLockNames[nLock]);
        // Access denied: a copy run as administrator holds it, as another start would.
        if (hLock == nullptr && ::GetLastError() != ERROR_ACCESS_DENIED)
            continue;
        const DWORD dwShareEndsMs = kStartWaitMs * (nLock + 1) / kStartLocks;
        for (;;) {
            HWND hDialog = FindRunningDialog(kSystemWindows);
            if (hDialog != nullptr && AskToTheFront(hDialog))
                return true;
            if (hLock != nullptr) {
                DWORD dwWait = ::WaitForSingleObject(hLock, 0);
                // Owned until this process ends, however it ends.
                if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) {
                    hDialog = FindRunningDialog(kSystemWindows);
                    return hDialog != nullptr && AskToTheFront(hDialog);
                }
            }
            if (::GetTickCount() - dwStart >= dwShareEndsMs)
                break;
            ::Sleep(kPollMs);
        }
        if (hLock != nullptr)
            ::CloseHandle(hLock);
    }
    // Whatever holds the names shows no dialog: a squatter, or a copy that
    // hangs before its dialog. This one runs all the same.
    return false;
}
