#include "afxwin.h"

LPWSTR CString::GetBuffer(int nLength)
{
    delete[] m_pszData;
    m_pszData = new wchar_t[nLength + 1];
    m_pszData[0] = L'\0';
    return m_pszData;
}

void CWnd::GetWindowText(CString& rString) const
{
    // Sized from the window itself: no fixed buffer cuts a long entry short.
    int nLength = ::GetWindowTextLengthW(m_hWnd);
    ::GetWindowTextW(m_hWnd, rString.GetBuffer(nLength), nLength + 1);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    UINT nCode = 0;
    UINT nID = 0;
    if (message == WM_COMMAND) {
        nCode = HIWORD(wParam);
        nID = LOWORD(wParam);
    }
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, nCode, nID);
    if (pEntry == nullptr) {
        // Commands the window does not handle go on to the application.
        if (message == WM_COMMAND && AfxGetApp() != nullptr && AfxGetApp()->OnCmdMsg(nID, nCode)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }

    m_bDefaultProcessing = false;
    *pResult = 0;
    switch (pEntry->nSig) {
    case AfxSig_vv:
        (this->*pEntry->pfn)();
        break;
    case AfxSig_vb:
        (this->*reinterpret_cast<void (CCmdTarget::*)(BOOL)>(pEntry->pfn))(static_cast<BOOL>(wParam));
        break;
    case AfxSig_vwl:
        (this->*reinterpret_cast<void (CCmdTarget::*)(UINT, LPARAM)>(pEntry->pfn))(
            static_cast<UINT>(wParam), lParam);
        break;
    case AfxSig_hv:
        *pResult = reinterpret_cast<LRESULT>(
            (this->*reinterpret_cast<HCURSOR (CCmdTarget::*)()>(pEntry->pfn))());
        break;
    case AfxSig_lwl:
        *pResult = (this->*reinterpret_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(pEntry->pfn))(wParam, lParam);
        break;
    case AfxSig_end:
        break;
    }
    return !m_bDefaultProcessing;
}
