#include "oneinstance.h"

#include "../ui/quorveldlg.h"

namespace {

// The marked dialog tells a working copy. These mutexes only keep two starts
// from opening at once: a copy opens its dialog only once it owns one of them
// and has found no marked dialog, and keeps what it owns until it ends. The
// second name is for when another program holds the first, or a copy hangs on
// it before its dialog shows: starts then meet there instead. The copy that
// owns the first name takes the second as well, so that a start that moves on
// while that copy is slow to open meets it there too.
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

const CElevationQuery kSystemRights = { &IsProcessElevated };

DWORD ProcessOf(HWND hWnd)
{
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    return dwProcessId;
}

// Posted, so that a copy that hangs keeps the request until it goes on, and
// this start never waits for it. The copy brings itself up: this start, which
// the user has just started, may take the foreground and passes that on.
bool AskToTheFront(HWND hDialog)
{
    ::AllowSetForegroundWindow(ProcessOf(hDialog));
    return ::PostMessageW(hDialog, WM_QUORVEL_TO_THE_FRONT, 0, 0) != FALSE;
}

// Closed as the user's own close would close it; a copy that does not end
// within the wait ends once it goes on, and this start runs all the same.
void AskToCloseAndWait(HWND hDialog, DWORD dwWaitMs)
{
    HANDLE hProcess = ::OpenProcess(SYNCHRONIZE, FALSE, ProcessOf(hDialog));
    ::PostMessageW(hDialog, WM_CLOSE, 0, 0);
    if (hProcess != nullptr) {
        ::WaitForSingleObject(hProcess, dwWaitMs);
        ::CloseHandle(hProcess);
    }
}

// Owned until this process ends, however it ends; a copy that ended without
// letting go leaves it abandoned, which is as good.
bool Own(HANDLE hLock)
{
    DWORD dwWait = ::WaitForSingleObject(hLock, 0);
    return dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
}

void OwnTheLocksAfter(int nLock)
{
    for (int nLater = nLock + 1; nLater < kStartLocks; ++nLater) {
        HANDLE hLock = ::CreateMutexW(nullptr, FALSE, kStartLockNames[nLater]);
        if (hLock != nullptr && !Own(hLock))
            ::CloseHandle(hLock);
    }
}

}  // namespace

HWND FindRunningDialog(const CWindowQuery& query)
{
    Search search = { &query, nullptr };
    query.pfnEnumWindows(&IsRunningDialog, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

bool TakesThePlaceOf(DWORD dwRunningProcessId, const CElevationQuery& query)
{
    BOOL bThisElevated = FALSE;
    BOOL bRunningElevated = TRUE;
    return query.pfnIsElevated(::GetCurrentProcessId(), &bThisElevated) && bThisElevated
        && query.pfnIsElevated(dwRunningProcessId, &bRunningElevated) && !bRunningElevated;
}

bool HandOverToRunningCopy()
{
    const DWORD dwStart = ::GetTickCount();
    for (int nLock = 0; nLock < kStartLocks; ++nLock) {
        // Each name has its share of the wait; a name it cannot use at all
        // (an object of another type) hands on at once.
        HANDLE hLock = ::CreateMutexW(nullptr, FALSE, kStartLockNames[nLock]);
        // Access denied: a copy run as administrator holds it, as another start would.
        if (hLock == nullptr && ::GetLastError() != ERROR_ACCESS_DENIED)
            continue;
        const DWORD dwShareEndsMs = kStartWaitMs * (nLock + 1) / kStartLocks;
        for (;;) {
            bool bOwned = hLock != nullptr && Own(hLock);
            if (bOwned)
                OwnTheLocksAfter(nLock);
            HWND hDialog = FindRunningDialog(kSystemWindows);
            if (hDialog != nullptr && TakesThePlaceOf(ProcessOf(hDialog), kSystemRights)) {
                DWORD dwElapsedMs = ::GetTickCount() - dwStart;
                AskToCloseAndWait(hDialog, dwElapsedMs < kStartWaitMs ? kStartWaitMs - dwElapsedMs : 0);
                // What the closed copy owned is this start's now.
                if (!bOwned && hLock != nullptr && Own(hLock))
                    OwnTheLocksAfter(nLock);
                return false;
            }
            if (hDialog != nullptr)
                return AskToTheFront(hDialog);
            if (bOwned)
                return false;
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
