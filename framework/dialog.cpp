#include "afxwin.h"

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd == nullptr)
        rControl.m_hWnd = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
}

INT_PTR CDialog::DoModal()
{
    // Without a parent of its own a dialog is owned by the main window, as
    // long as that is another window than this one.
    HWND hWndOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    CWnd* pMainWnd = AfxGetMainWnd();
    if (hWndOwner == nullptr && pMainWnd != nullptr && pMainWnd != this)
        hWndOwner = pMainWnd->m_hWnd;

    CWinApp* pApp = AfxGetApp();
    HINSTANCE hInstance = pApp != nullptr ? pApp->m_hInstance : ::GetModuleHandleW(nullptr);
    INT_PTR nResult = ::DialogBoxParamW(hInstance, MAKEINTRESOURCEW(m_nIDTemplate), hWndOwner,
                                        &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    if (pApp != nullptr && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
    return nResult;
}

namespace {

BOOL CALLBACK CloseOwnedDialog(HWND hWnd, LPARAM lParam)
{
    wchar_t szClass[8];
    if (::GetWindow(hWnd, GW_OWNER) == reinterpret_cast<HWND>(lParam)
        && ::GetClassNameW(hWnd, szClass, _countof(szClass)) > 0 && ::lstrcmpW(szClass, L"#32770") == 0)
        ::SendMessageW(hWnd, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

void CDialog::EndDialog(int nResult)
{
    ::EnumThreadWindows(::GetCurrentThreadId(), &CloseOwnedDialog, reinterpret_cast<LPARAM>(m_hWnd));
    ::EndDialog(m_hWnd, nResult);
}

BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* pDialog;
    if (message == WM_INITDIALOG) {
        pDialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
        pDialog->m_hWnd = hWnd;
        return pDialog->OnInitDialog();
    }
    pDialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hWnd, DWLP_USER));
    if (pDialog == nullptr)
        return FALSE;
    return pDialog->HandleMessage(message, wParam, lParam);
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT lResult = 0;
    if (OnWndMsg(message, wParam, lParam, &lResult)) {
        switch (message) {
        // Messages whose result the dialog procedure returns directly.
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
            return static_cast<INT_PTR>(lResult);
        default:
            ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, lResult);
            return TRUE;
        }
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOK();
            return TRUE;
        case IDCANCEL:
            OnCancel();
            return TRUE;
        }
    }
    return FALSE;
}
