#include "mousehook.h"

#include <math.h>

#include "../framework/afxwin.h"
#include "../ui/quorveldlg.h"
#include "leftpress.h"

HHOOK g_hMouseHook = nullptr;
CQuorvelDlg* g_pMainDlg = nullptr;
int g_nStep = 0;
POINT g_ptFirst = { 0, 0 };
POINT g_ptSecond = { 0, 0 };

BOOL InstallMouseHook()
{
    if (g_hMouseHook != nullptr)
        RemoveMouseHook();
    g_hMouseHook = ::SetWindowsHookExW(WH_MOUSE_LL, &MouseHookProc, AfxGetApp()->m_hInstance, 0);
    return g_hMouseHook != nullptr;
}

BOOL RemoveMouseHook()
{
    if (g_hMouseHook == nullptr)
        return FALSE;
    BOOL bResult = ::UnhookWindowsHookEx(g_hMouseHook);
    g_hMouseHook = nullptr;
    return bResult;
}

// Runs on the dialog's thread for every mouse event of the desktop: it only
// classifies and records, and never waits; the press itself runs elsewhere.
LRESULT CALLBACK MouseHookProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HC_ACTION && wParam == WM_MBUTTONUP)
        HandleMiddleButtonUp();
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

int ComputeHoldTime(POINT ptFrom, POINT ptTo, double dCoefficient)
{
    int dx = ptFrom.x - ptTo.x;
    int dy = ptFrom.y - ptTo.y;
    int nSquare = dx * dx + dy * dy;
    double dDistance = sqrt(static_cast<double>(nSquare));
    return static_cast<int>(dDistance * dCoefficient);
}

void HandleMiddleButtonUp(const CJumpOperations& operations)
{
    POINT p = { 0, 0 };
    operations.pfnGetCursorPos(&p);
    if (g_nStep == 1) {
        g_ptFirst = p;
        g_nStep = 2;
    } else if (g_nStep == 2) {
        g_ptSecond = p;
        // The coefficient in force at the second release times this jump.
        operations.pfnStartPress(ComputeHoldTime(g_ptFirst, g_ptSecond, operations.pfnGetCoefficient()));
        g_nStep = 1;
    }
    operations.pfnRefreshDisplay();
}

namespace {

double GetDialogCoefficient()
{
    return g_pMainDlg->m_dCoefficient;
}

void RefreshDialog()
{
    if (g_pMainDlg != nullptr)
        g_pMainDlg->RefreshDisplay();
}

}  // namespace

void HandleMiddleButtonUp()
{
    static const CJumpOperations s_operations = {
        &::GetCursorPos, &GetDialogCoefficient, &QueueLeftPress, &RefreshDialog,
    };
    HandleMiddleButtonUp(s_operations);
}
