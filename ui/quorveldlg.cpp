#include "quorveldlg.h"

#include <stdio.h>

#include "../start/oneinstance.h"
#include "../press/mousehook.h"
#include "../press/programpresser.h"
#include "../press/sequence.h"
#include "../res/resource.h"
#include "coefficient.h"
#include "wholetext.h"

namespace {

const UINT WM_QUORVEL_REFRESH = WM_APP + 1;

// Both with the sequence's lock held, under which the dialog publishes itself
// and withdraws.
BOOL GetPublishedCoefficient(double* pdCoefficient)
{
    if (g_pMainDlg == nullptr)
        return FALSE;
    *pdCoefficient = g_pMainDlg->m_dCoefficient;
    return TRUE;
}

void PostRefreshToPublishedDialog()
{
    // A post to no window goes to the posting thread's own queue, the hook's,
    // which has messages of its own. The window is made before the dialog is
    // published and goes only after the hook has been removed.
    if (g_pMainDlg != nullptr && g_pMainDlg->m_hWnd != nullptr)
        ::PostMessageW(g_pMainDlg->m_hWnd, WM_QUORVEL_REFRESH, 0, 0);
}

const CJumpOperations s_jumpOperations = { &GetPublishedCoefficient, &QueuePrimaryPress, &CancelPrimaryPresses,
                                           &PostRefreshToPublishedDialog };

}  // namespace

const CJumpOperations& CQuorvelDlg::JumpOperations()
{
    return s_jumpOperations;
}

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUTBOX)
{
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    WidenLabelsToTheirText(m_hWnd);
    return TRUE;
}

BEGIN_MESSAGE_MAP(CQuorvelDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_ENDSESSION()
    ON_WM_DESTROY()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDC_BUTTON_SET_COEFFICIENT, OnSetCoefficient)
    ON_BN_CLICKED(IDC_BUTTON_RESET, OnResetSteps)
    ON_MESSAGE(WM_QUORVEL_REFRESH, OnRefreshRequest)
    ON_REGISTERED_MESSAGE(WM_QUORVEL_TO_THE_FRONT, OnToTheFront)
END_MESSAGE_MAP()

CQuorvelDlg::CQuorvelDlg(CWnd* pParent)
    : CDialogEx(IDD_QUORVEL_DIALOG, pParent), m_hIcon(AfxGetApp()->LoadIcon(IDR_MAINFRAME))
{
}

CQuorvelDlg::~CQuorvelDlg()
{
    CSequenceLock lock;
    if (g_pMainDlg == this)
        g_pMainDlg = nullptr;
}

void CQuorvelDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialogEx::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDIT_COEFFICIENT, m_editCoefficient);
    DDX_Control(pDX, IDC_STATIC_COEFFICIENT, m_staticCoefficient);
    DDX_Control(pDX, IDC_STATIC_STATUS, m_staticStatus);
}

BOOL CQuorvelDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();

    HMENU hSysMenu = GetSystemMenu(FALSE);
    if (hSysMenu != nullptr) {
        wchar_t szAboutMenu[64];
        if (::LoadStringW(AfxGetApp()->m_hInstance, IDS_ABOUTBOX, szAboutMenu, _countof(szAboutMenu)) > 0) {
            ::AppendMenuW(hSysMenu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(hSysMenu, MF_STRING, IDM_ABOUTBOX, szAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    StartInput();
    {
        CSequenceLock lock;
        g_nStep = 1;
        g_pMainDlg = this;
        m_dCoefficient = kStartCoefficient;
    }
    RefreshDisplay();
    WidenLabelsToTheirText(m_hWnd);
    ShowRunningCopy(m_hWnd);
    return TRUE;
}

// The presses run before the hook can hand them a jump; the hook goes first,
// so that no jump is handed to presses that have stopped, and stopping the
// presses lets go of a button that is held.
void CQuorvelDlg::StartInput()
{
    // Without presses the hook would hand its jumps to no one.
    if (StartPrimaryPresses())
        InstallMouseHook(AfxGetApp()->m_hInstance, JumpOperations());
}

void CQuorvelDlg::StopInput()
{
    RemoveMouseHook();
    StopPrimaryPresses();
}

void CQuorvelDlg::EndDialog(int nResult)
{
    UnmarkRunningCopy();
    CDialogEx::EndDialog(nResult);
}

void CQuorvelDlg::OnDestroy()
{
    // However the dialog ends: a button held by a press in progress is let
    // go. Only then does the copy let go of the mutex, so that a start that
    // takes it installs its hook once this one's is gone.
    StopInput();
    CloseRunningCopy();
    Default();
}

void CQuorvelDlg::OnEndSession(BOOL bEnding)
{
    if (!bEnding)
        return;
    // The system may end the process as soon as this returns, with no close
    // to follow, and the restart manager's session goes on: the button and the
    // mouse are let go of now.
    StopInput();
    EndDialog(IDCANCEL);
}

BOOL CQuorvelDlg::RefreshDisplay()
{
    wchar_t szCoefficient[32];
    // The C library's locale is never changed, so the separator is a full stop.
    _snwprintf(szCoefficient, _countof(szCoefficient) - 1, L"%.2lf", m_dCoefficient);
    szCoefficient[_countof(szCoefficient) - 1] = L'\0';
    m_staticCoefficient.SetWindowText(szCoefficient);
    int nStep;
    {
        CSequenceLock lock;
        nStep = g_nStep;
    }
    m_staticStatus.SetWindowText(nStep == 1 ? L"等待选择第一个点" : L"等待选择第二个点");
    return TRUE;
}

LRESULT CQuorvelDlg::OnRefreshRequest(WPARAM, LPARAM)
{
    RefreshDisplay();
    return 0;
}

LRESULT CQuorvelDlg::OnToTheFront(WPARAM, LPARAM)
{
    // A box open over the dialog is what takes the input. Read it first:
    // restoring the dialog changes which of its windows was active last.
    HWND hFront = ::GetLastActivePopup(m_hWnd);
    if (IsIconic())
        ::ShowWindow(m_hWnd, SW_RESTORE);
    ::SetForegroundWindow(hFront);
    return 0;
}

void CQuorvelDlg::OnSysCommand(UINT nID, LPARAM lParam)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialogEx::OnSysCommand(nID, lParam);
    }
}

void CQuorvelDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        int cxIcon = ::GetSystemMetrics(SM_CXICON);
        int cyIcon = ::GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        int x = (rect.right - rect.left - cxIcon + 1) / 2;
        int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CQuorvelDlg::OnQueryDragIcon()
{
    return static_cast<HCURSOR>(m_hIcon);
}

void CQuorvelDlg::OnSetCoefficient()
{
    CString text;
    m_editCoefficient.GetWindowText(text);
    double dValue = ReadCoefficient(text.GetString());
    if (IsCoefficientInRange(dValue)) {
        {
            CSequenceLock lock;
            m_dCoefficient = dValue;
        }
        RefreshDisplay();
    } else {
        MessageBox(L"请输入0.01到5之间的数!", L"错误", MB_OK);
    }
}

void CQuorvelDlg::OnResetSteps()
{
    // Starting over also gives the primary button back: presses still queued
    // from a burst of releases are dropped, and a held one ends now.
    StartSequenceOver(JumpOperations());
    RefreshDisplay();
}
