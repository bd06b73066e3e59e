#include "afxwin.h"

#include <objbase.h>

namespace {
CWinApp* s_pApp = nullptr;
bool s_bControlContainerEnabled = false;
}  // namespace

CMFCVisualManager* CMFCVisualManager::s_pDefaultManager = nullptr;

CWinApp* AfxGetApp()
{
    return s_pApp;
}

CWnd* AfxGetMainWnd()
{
    return s_pApp != nullptr ? s_pApp->m_pMainWnd : nullptr;
}

void AfxEnableControlContainer()
{
    s_bControlContainerEnabled = true;
}

CWinApp::CWinApp(LPCWSTR lpszAppName) : m_pszAppName(lpszAppName)
{
    s_pApp = this;
}

CWinApp::~CWinApp()
{
    delete CMFCVisualManager::GetInstance();
    if (s_pApp == this)
        s_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART)
        RegisterWithRestartManager();
    return TRUE;
}

void CWinApp::RegisterWithRestartManager()
{
    // A restart identifier of its own marks the command line of a restarted instance.
    static const wchar_t kSwitch[] = L"/RestartByRestartManager:";
    wchar_t szCommandLine[_countof(kSwitch) + 39];
    ::lstrcpyW(szCommandLine, kSwitch);
    GUID restartId;
    if (FAILED(::CoCreateGuid(&restartId))
        || ::StringFromGUID2(restartId, szCommandLine + _countof(kSwitch) - 1, 39) == 0)
        return;
    ::RegisterApplicationRestart(szCommandLine, 0);
}

int CWinApp::Run()
{
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    return 0;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(nIDResource));
}
