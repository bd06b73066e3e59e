#include "wholetext.h"

#include "../framework/afxwin.h"

namespace {

bool IsTextLabel(HWND hWnd)
{
    wchar_t szClass[8];
    if (::GetClassNameW(hWnd, szClass, _countof(szClass)) == 0 || ::lstrcmpiW(szClass, L"Static") != 0)
        return false;
    DWORD dwType = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_STYLE)) & SS_TYPEMASK;
    return dwType == SS_LEFT || dwType == SS_CENTER || dwType == SS_RIGHT;
}

// As wide as the label's longest line, drawn as the label draws it.
int TextWidth(HWND hLabel)
{
    int nLength = ::GetWindowTextLengthW(hLabel);
    if (nLength == 0)
        return 0;
    CString text;
    ::GetWindowTextW(hLabel, text.GetBuffer(nLength), nLength + 1);
    UINT uFormat = DT_CALCRECT | DT_EXPANDTABS;
    if (::GetWindowLongW(hLabel, GWL_STYLE) & SS_NOPREFIX)
        uFormat |= DT_NOPREFIX;
    HDC hDC = ::GetDC(hLabel);
    HGDIOBJ hOldFont = ::SelectObject(hDC, reinterpret_cast<HGDIOBJ>(::SendMessageW(hLabel, WM_GETFONT, 0, 0)));
    RECT rect = {};
    ::DrawTextW(hDC, text.GetString(), nLength, &rect, uFormat);
    ::SelectObject(hDC, hOldFont);
    ::ReleaseDC(hLabel, hDC);
    return rect.right - rect.left;
}

RECT RectInDialog(HWND hWnd, HWND hDialog)
{
    RECT rect;
    ::GetWindowRect(hWnd, &rect);
    ::MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Where the free space to the right of the label ends.
LONG FreeSpaceEnds(HWND hLabel, const RECT& label, HWND hDialog)
{
    RECT margin = { 0, 0, 7, 7 };  // the dialog units of a dialog's margin
    ::MapDialogRect(hDialog, &margin);
    RECT client;
    ::GetClientRect(hDialog, &client);
    LONG lEnd = client.right - margin.right;
    for (HWND hOther = ::GetWindow(hDialog, GW_CHILD); hOther != nullptr; hOther = ::GetWindow(hOther, GW_HWNDNEXT)) {
        if (hOther == hLabel)
            continue;
        RECT other = RectInDialog(hOther, hDialog);
        bool bSameLine = other.top < label.bottom && other.bottom > label.top;
        if (bSameLine && other.left >= label.right && other.left < lEnd)
            lEnd = other.left;
    }
    return lEnd;
}

}  // namespace

void WidenLabelsToTheirText(HWND hDialog)
{
    for (HWND hLabel = ::GetWindow(hDialog, GW_CHILD); hLabel != nullptr; hLabel = ::GetWindow(hLabel, GW_HWNDNEXT)) {
        if (!IsTextLabel(hLabel))
            continue;
        RECT client;
        ::GetClientRect(hLabel, &client);
        int nShort = TextWidth(hLabel) - client.right;
        if (nShort <= 0)
            continue;
        RECT label = RectInDialog(hLabel, hDialog);
        LONG lWidth = label.right - label.left + nShort;
        LONG lRoom = FreeSpaceEnds(hLabel, label, hDialog) - label.left;
        if (lWidth > lRoom)
            lWidth = lRoom;
        if (lWidth > label.right - label.left)
            ::SetWindowPos(hLabel, nullptr, 0, 0, lWidth, label.bottom - label.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
