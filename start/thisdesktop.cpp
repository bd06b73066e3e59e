// The start on this desktop: the copy's hidden window, the mutex, and what
// the start asks of the system.
#include "oneinstance.h"

#include <sddl.h>

#include "../base/ownedhandle.h"

const UINT WM_QUORVEL_TO_THE_FRONT = ::RegisterWindowMessageW(kToTheFrontMessage);
const UINT WM_QUORVEL_CLOSE = ::RegisterWindowMessageW(kCloseMessage);

namespace {

// This process's copy: its window, and the mutex, which it lets go of and
// closes as it goes, on every path.
class CThisCopy {
public:
    CThisCopy() = default;
    ~CThisCopy() { LetGoOfLock(); }
    CThisCopy(const CThisCopy&) = delete;
    CThisCopy& operator=(const CThisCopy&) = delete;

    HWND hWindow = nullptr;
    HWND hDialog = nullptr;
    // Requests that came before the dialog showed.
    bool bFrontAsked = false;
    bool bCloseAsked = false;

    // Up to dwWaitMs for the mutex, opened again on each turn while this
    // process has no handle of it.
    DWORD WaitForLock(DWORD dwWaitMs);
    void LetGoOfLock()
    {
        if (m_bHoldsLock)
            ::ReleaseMutex(m_lock.Get());
        m_bHoldsLock = false;
        m_lock.Reset();
    }
    void Close()
    {
        LetGoOfLock();
        hDialog = nullptr;
        if (hWindow != nullptr)
            ::DestroyWindow(hWindow);
        hWindow = nullptr;
    }

private:
    COwnedHandle m_lock;
    bool m_bHoldsLock = false;
};

CThisCopy g_thisCopy;

// Waits up to dwWaitMs for hObject (none: the time alone), answering what
// other threads send to this one's windows meanwhile: a broadcast, sent to
// every top-level window, waits for this one's answer too.
DWORD WaitAnswering(HANDLE hObject, DWORD dwWaitMs)
{
    const DWORD dwStart = ::GetTickCount();
    for (;;) {
        DWORD dwWaited = ::GetTickCount() - dwStart;
        DWORD dwLeft = dwWaited >= dwWaitMs ? 0 : dwWaitMs - dwWaited;
        DWORD dwResult = ::MsgWaitForMultipleObjects(hObject != nullptr ? 1 : 0, &hObject, FALSE, dwLeft, QS_SENDMESSAGE);
        if (hObject != nullptr && (dwResult == WAIT_OBJECT_0 || dwResult == WAIT_ABANDONED_0))
            return dwResult;
        if (dwResult == WAIT_TIMEOUT || dwResult == WAIT_FAILED || dwLeft == 0)
            return WAIT_TIMEOUT;
        // Sent messages are handled inside the call; posted ones wait for
        // the dialog's loop.
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// The mutex of this desktop: the search for copies goes by the desktop's
// windows, and the session may have more desktops than one. Any start in the
// session may wait on it and let go of it, whatever the rights of the copy
// that made it; at the integrity of a program without administrator rights.
HANDLE OpenLock()
{
    wchar_t szName[200];
    DWORD dwNeeded = 0;
    wchar_t szDesktop[64] = L"";
    ::GetUserObjectInformationW(::GetThreadDesktop(::GetCurrentThreadId()), UOI_NAME, szDesktop, sizeof(szDesktop),
                                &dwNeeded);
    szDesktop[_countof(szDesktop) - 1] = L'\0';
    ::wsprintfW(szName, L"%s.%s", kRunningCopyLockPrefix, szDesktop);
    PSECURITY_DESCRIPTOR pSecurity = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;0x00100001;;;WD)S:(ML;;NW;;;ME)", SDDL_REVISION_1,
                                                           &pSecurity, nullptr);
    SECURITY_ATTRIBUTES attributes = { sizeof(attributes), pSecurity, FALSE };
    HANDLE hLock = ::CreateMutexW(pSecurity != nullptr ? &attributes : nullptr, FALSE, szName);
    ::LocalFree(pSecurity);
    if (hLock == nullptr)
        hLock = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, szName);
    return hLock;
}

DWORD CThisCopy::WaitForLock(DWORD dwWaitMs)
{
    if (m_lock.Get() == nullptr)
        m_lock.Reset(OpenLock());
    // One this process cannot open, as one that another program made may be,
    // is held by another.
    if (m_lock.Get() == nullptr || m_bHoldsLock) {
        WaitAnswering(nullptr, dwWaitMs);
        return m_bHoldsLock ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    DWORD dwResult = WaitAnswering(m_lock.Get(), dwWaitMs);
    m_bHoldsLock = dwResult == WAIT_OBJECT_0 || dwResult == WAIT_ABANDONED;
    return dwResult;
}

LRESULT CALLBACK CopyWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_QUORVEL_TO_THE_FRONT && uMsg != 0 && wParam != 0) {
        // A copy that begins to run beside this one.
        HWND hOther = reinterpret_cast<HWND>(wParam);
        switch (HearOfCopy(kThisDesktop, hWnd, hOther)) {
        case Heard::Nothing:
            return 0;
        case Heard::Outranked:
            return CopyWindowProc(hWnd, WM_QUORVEL_CLOSE, 0, 0);
        case Heard::Outranks:
            ::PostMessageW(hOther, WM_QUORVEL_TO_THE_FRONT, reinterpret_cast<WPARAM>(hWnd), 0);
            // and comes to the front, for the user who started the other
            return CopyWindowProc(hWnd, WM_QUORVEL_TO_THE_FRONT, 0, 0);
        }
    }
    if (uMsg == WM_QUORVEL_TO_THE_FRONT && uMsg != 0) {
        LRESULT lReply = ReplyToTheFront(::GetPropW(hWnd, kRunningCopyMark) != nullptr, g_thisCopy.hDialog != nullptr);
        if (lReply == kBroughtToTheFront)
            ::SendMessageW(g_thisCopy.hDialog, uMsg, 0, 0);
        else if (lReply == kComesToTheFrontOnceShown)
            g_thisCopy.bFrontAsked = true;
        return lReply;
    }
    if (uMsg == WM_QUORVEL_CLOSE && uMsg != 0) {
        if (g_thisCopy.hDialog != nullptr)
            ::SendMessageW(g_thisCopy.hDialog, WM_CLOSE, 0, 0);
        else
            g_thisCopy.bCloseAsked = true;
        return 0;
    }
    if (uMsg == WM_NCDESTROY) {
        ::RemovePropW(hWnd, kRunningCopyMark);
        ::RemovePropW(hWnd, kRunningCopyStanding);
    }
    return ::DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

bool IsElevated(DWORD dwProcessId)
{
    COwnedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dwProcessId));
    HANDLE hToken = nullptr;
    if (process.Get() == nullptr || !::OpenProcessToken(process.Get(), TOKEN_QUERY, &hToken))
        return true;
    COwnedHandle token(hToken);
    TOKEN_ELEVATION elevation = {};
    DWORD dwSize = 0;
    if (!::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof(elevation), &dwSize))
        return true;
    return elevation.TokenIsElevated != 0;
}

DWORD WaitForLock(DWORD dwWaitMs)
{
    return g_thisCopy.WaitForLock(dwWaitMs);
}

void MarkThisCopy(LPCWSTR lpString, HANDLE hData)
{
    ::SetPropW(g_thisCopy.hWindow, lpString, hData);
}

void UnmarkThisCopy(LPCWSTR lpString)
{
    ::RemovePropW(g_thisCopy.hWindow, lpString);
}

// This start, which the user has just started, may take the foreground and
// passes that on: the copy brings itself up. Not SMTO_BLOCK: while it waits,
// this thread answers what other starts send to its own window.
BOOL SendToTheFront(HWND hCopy, DWORD dwWaitMs, LRESULT* plAnswer)
{
    DWORD dwProcessId = 0;
    if (::GetWindowThreadProcessId(hCopy, &dwProcessId) != 0)
        ::AllowSetForegroundWindow(dwProcessId);
    DWORD_PTR dwAnswer = 0;
    if (!::SendMessageTimeoutW(hCopy, WM_QUORVEL_TO_THE_FRONT, 0, 0, SMTO_ABORTIFHUNG, dwWaitMs, &dwAnswer))
        return FALSE;
    *plAnswer = static_cast<LRESULT>(dwAnswer);
    return TRUE;
}

void TellOfThisCopy(HWND hCopy)
{
    ::PostMessageW(hCopy, WM_QUORVEL_TO_THE_FRONT, reinterpret_cast<WPARAM>(g_thisCopy.hWindow), 0);
}

void AskToClose(HWND hCopy)
{
    ::PostMessageW(hCopy, WM_QUORVEL_CLOSE, 0, 0);
}

}  // namespace

const CStartSystem kThisDesktop = {
    &::EnumWindows, &::GetWindowThreadProcessId, &::GetPropW, &::GetCurrentProcessId, &::GetTickCount,
    &IsElevated,    &WaitForLock,                &MarkThisCopy, &UnmarkThisCopy,      &SendToTheFront,
    &TellOfThisCopy, &AskToClose,
};

bool HandOverToRunningCopy(HINSTANCE hInstance)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &CopyWindowProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kCopyWindowClass;
    ::RegisterClassW(&wc);
    // Hidden, and a tool window, so that it shows nowhere.
    g_thisCopy.hWindow = ::CreateWindowExW(WS_EX_TOOLWINDOW, kCopyWindowClass, nullptr, WS_POPUP, 0, 0, 0, 0, nullptr,
                                           nullptr, hInstance, nullptr);
    // Without a window this start can meet no other, and runs.
    if (g_thisCopy.hWindow == nullptr)
        return false;
    // A copy of lower rights, where this copy runs as administrator, may
    // still ask it to the front and tell it of itself; it may not ask it to
    // close.
    ::ChangeWindowMessageFilterEx(g_thisCopy.hWindow, WM_QUORVEL_TO_THE_FRONT, MSGFLT_ALLOW, nullptr);
    if (!HandOverToRunningCopy(kThisDesktop))
        return false;
    g_thisCopy.Close();
    return true;
}

void ShowRunningCopy(HWND hDialog)
{
    g_thisCopy.hDialog = hDialog;
    if (g_thisCopy.bCloseAsked)
        ::PostMessageW(hDialog, WM_CLOSE, 0, 0);
    else if (g_thisCopy.bFrontAsked)
        ::PostMessageW(hDialog, WM_QUORVEL_TO_THE_FRONT, 0, 0);
    g_thisCopy.bFrontAsked = g_thisCopy.bCloseAsked = false;
}

void UnmarkRunningCopy()
{
    if (g_thisCopy.hWindow != nullptr)
        UnmarkRunningCopy(kThisDesktop);
}

void CloseRunningCopy()
{
    UnmarkRunningCopy();
    g_thisCopy.Close();
}
