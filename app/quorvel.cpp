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

// As in the main dialog's template.
const wchar_t kMainDialogCaption[] = L"跳一跳辅助 By Pellum";

// Two running copies would press twice for every jump, each for its own time.
// The first keeps a mutex of this session for as long as it runs; a second
// start brings its dialog to the front and ends.
bool ActivateRunningInstance()
{
    HANDLE hMutex = ::CreateMutexW(nullptr, FALSE, L"Local\\Quorvel.OneInstance.{5B0C2E71-3D8A-4F69-9A1E-6C27D40B8F13}");
    DWORD dwError = ::GetLastError();
    // A copy run as administrator holds a mutex that this one may not open.
    bool bRunning = dwError == ERROR_ALREADY_EXISTS || (hMutex == nullptr && dwError == ERROR_ACCESS_DENIED);
    if (!bRunning)
        return false;
    HWND hDialog = ::FindWindowW(L"#32770", kMainDialogCaption);
    if (hDialog != nullptr) {
        if (::IsIconic(hDialog))
            ::ShowWindow(hDialog, SW_RESTORE);
        // A box open over the dialog is what takes the input.
        ::SetForegroundWindow(::GetLastActivePopup(hDialog));
    }
    return true;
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
