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
    nLength = ::GetWindowTextW(hLabel, text.GetBuffer(nLength), nLength + 1);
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

// The free space on the label's line, from the control or the dialog's
// margin on its left to the one on its right.
RECT FreeSpaceAround(HWND hLabel, const RECT& label, HWND hDialog)
{
    RECT margin = { 0, 0, 7, 7 };  // the dialog units of a dialog's margin
    ::MapDialogRect(hDialog, &margin);
    RECT client;
    ::GetClientRect(hDialog, &client);
    RECT free = { margin.right, label.top, client.right - margin.right, label.bottom };
    for (HWND hOther = ::GetWindow(hDialog, GW_CHILD); hOther != nullptr; hOther = ::GetWindow(hOther, GW_HWNDNEXT)) {
        if (hOther == hLabel)
            continue;
        RECT other = RectInDialog(hOther, hDialog);
        if (other.top >= label.bottom || other.bottom <= label.top)
            continue;
        if (other.left >= label.right && other.left < free.right)
            free.right = other.left;
        if (other.right <= label.left && other.right > free.left)
            free.left = other.right;
    }
    return free;
}

}  // namespace

void WidenLabelsToTheirText(HWND hDialog)
{
    for (HWND hLabel = ::GetWindow(hDialog, GW_CHILD); hLabel != nullptr; hLabel = ::GetWindow(hLabel, GW_HWNDNEXT)) {
        if (!IsTextLabel(hLabel))
            continue;
        RECT client;
        ::GetClientRect(hLabel, &client);
        LONG lShort = TextWidth(hLabel) - client.right;
        if (lShort <= 0)
            continue;
        // To the right first, where the text runs on; then to the left.
        RECT label = RectInDialog(hLabel, hDialog);
        RECT free = FreeSpaceAround(hLabel, label, hDialog);
        LONG lRight = free.right - label.right > 0 ? free.right - label.right : 0;
        if (lRight > lShort)
            lRight = lShort;
        LONG lLeft = label.left - free.left > 0 ? label.left - free.left : 0;
        if (lLeft > lShort - lRight)
            lLeft = lShort - lRight;
        // Where the line has no more room, the dialog grows by the rest.
        LONG lRest = lShort - lLeft - lRight;
        if (lRest > 0) {
            RECT dialog;
            ::GetWindowRect(hDialog, &dialog);
            ::SetWindowPos(hDialog, nullptr, 0, 0, dialog.right - dialog.left + lRest, dialog.bottom - dialog.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            lRight += lRest;
        }
        if (lLeft + lRight > 0)
            ::SetWindowPos(hLabel, nullptr, label.left - lLeft, label.top, label.right - label.left + lLeft + lRight,
                           label.bottom - label.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
