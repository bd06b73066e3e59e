// The main dialog, where the coefficient is set and the sequence's step is
// shown, and the About box.
#pragma once

#include "../framework/afxwin.h"

struct CJumpOperations;

class CQuorvelDlg : public CDialogEx {
public:
    explicit CQuorvelDlg(CWnd* pParent = nullptr);
    ~CQuorvelDlg() override;

    // The copy's mark goes as the dialog begins to end: a start from then on
    // waits for the mutex instead of handing over to a copy about to go.
    void EndDialog(int nResult) override;

    virtual BOOL RefreshDisplay();

    // The jump's operations on the dialog published in g_pMainDlg, if any:
    // its coefficient, the program's presses, and RefreshDisplay asked for on
    // the dialog's own thread. The dialog hands them to the hook.
    static const CJumpOperations& JumpOperations();

    HICON m_hIcon;
    CEdit m_editCoefficient;
    CStatic m_staticCoefficient;
    CStatic m_staticStatus;
    double m_dCoefficient = 0.0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg void OnEndSession(BOOL bEnding);
    afx_msg void OnDestroy();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnSetCoefficient();
    afx_msg void OnResetSteps();
    afx_msg LRESULT OnRefreshRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnToTheFront(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // The program's input: the mouse hook and the presses it hands its jumps to.
    void StartInput();
    void StopInput();
};

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;
};
