#include "quorvel.h"

#include <commctrl.h>

#include "../ui/quorveldlg.h"

BEGIN_MESSAGE_MAP(CQuorvelApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CQuorvelApp::CQuorvelApp()
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

CQuorvelApp::~CQuorvelApp()
{
}

CQuorvelApp theApp;

namespace {

// Two running copies would press twice for every jump, each for its own time.
// The running copy owns a mutex of this session for as long as it runs, under
// the first of these names that is a mutex nobody else holds.
const wchar_t* const kInstanceNames[] = {
    L"Local\\Quorvel.OneInstance.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}",
    L"Local\\Quorvel.OneInstance.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}.1",
    L"Local\\Quorvel.OneInstance.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}.2",
};
// A copy started a moment before may still be opening its dialog.
const DWORD kDialogWaitMs = 2000;

BOOL CALLBACK FindMarkedDialog(HWND hWnd, LPARAM lParam)
{
    DWORD dwProcessId = 0;
    ::GetWindowThreadProcessId(hWnd, &dwProcessId);
    if (::GetPropW(hWnd, kMainDialogMark) != reinterpret_cast<HANDLE>(static_cast<INT_PTR>(dwProcessId)))
        return TRUE;
    *reinterpret_cast<HWND*>(lParam) = hWnd;
    return FALSE;
}

// The running copy's main dialog, once it shows; null when none does in time.
HWND WaitForRunningDialog()
{
    DWORD dwStart = ::GetTickCount();
    for (;;) {
        HWND hDialog = nullptr;
        ::EnumWindows(&FindMarkedDialog, reinterpret_cast<LPARAM>(&hDialog));
        if (hDialog != nullptr || ::GetTickCount() - dwStart >= kDialogWaitMs)
            return hDialog;
        ::Sleep(50);
    }
}

void BringToFront(HWND hDialog)
{
    // A box open over the dialog is what takes the input. Read it first:
    // restoring the dialog changes which of its windows was active last.
    HWND hFront = ::GetLastActivePopup(hDialog);
    if (::IsIconic(hDialog))
        ::ShowWindow(hDialog, SW_RESTORE);
    ::SetForegroundWindow(hFront);
}

// TRUE when a copy of the program runs already: its dialog is brought to the
// front instead. A name held by something that shows no dialog, a squatter or
// a copy that hangs before it does, hands the guard on to the next name.
bool ActivateRunningInstance()
{
    for (const wchar_t* pszName : kInstanceNames) {
        HANDLE hMutex = ::CreateMutexW(nullptr, FALSE, pszName);
        if (hMutex == nullptr) {
            // An object of another type under the name; or a mutex that a copy
            // run as administrator holds, which this one may not open.
            if (::GetLastError() != ERROR_ACCESS_DENIED)
                continue;
        } else {
            // Kept for as long as the program runs; the system lets go of it
            // when the process ends, however it ends.
            DWORD dwWait = ::WaitForSingleObject(hMutex, 0);
            if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED)
                return false;
            ::CloseHandle(hMutex);
        }
        if (HWND hDialog = WaitForRunningDialog()) {
            BringToFront(hDialog);
            return true;
        }
    }
    return false;
}

}  // namespace

BOOL CQuorvelApp::InitInstance()
{
    if (ActivateRunningInstance())
        return FALSE;

    INITCOMMONCONTROLSEX initCtrls;
    initCtrls.dwSize = sizeof(initCtrls);
    initCtrls.dwICC = ICC_WIN95_CLASSES;
    ::InitCommonControlsEx(&initCtrls);

    CWinApp::InitInstance();

    AfxEnableControlContainer();

    CShellManager* pShellManager = new CShellManager;

    CMFCVisualManager::SetDefaultManager<CMFCVisualManagerWindows>();

    SetRegistryKey(L"应用程序向导生成的本地应用程序");

    CQuorvelDlg dlg;
    m_pMainWnd = &dlg;
    INT_PTR nResponse = dlg.DoModal();
    if (nResponse == IDOK) {
    } else if (nResponse == IDCANCEL) {
    } else if (nResponse == -1) {
        TRACE(traceAppMsg, 0, L"警告: 对话框创建失败，应用程序将意外终止。\n");
        TRACE(traceAppMsg, 0, L"警告: 如果您在对话框上使用 MFC 控件，则无法 #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS。\n");
    }

    delete pShellManager;

    // The dialog has ended; returning FALSE ends the program instead of
    // starting the application's message loop.
    return FALSE;
}
