// The application framework the program is written against: an application
// object, modal dialogs built from resource templates, static message maps,
// dialog data exchange and a few RAII wrappers. Only what the program uses.
#pragma once

#include <windows.h>

#include <stdlib.h>


class CCmdTarget;
class CWnd;
class CWinApp;

// ---------------------------------------------------------------------------
// Message maps: static tables of (message, notification code, control id,
// handler), chained to the base class's table.

enum AfxSig : UINT {
    AfxSig_end = 0,
    AfxSig_vv,   // void Handler()
    AfxSig_vb,   // void Handler(BOOL)
    AfxSig_vwl,  // void Handler(UINT, LPARAM)
    AfxSig_hv,   // HCURSOR Handler()
    AfxSig_lwl,  // LRESULT Handler(WPARAM, LPARAM)
};

typedef void (CCmdTarget::*AFX_PMSG)();

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    AfxSig nSig;
    AFX_PMSG pfn;
    // A message registered at run time: the variable that holds its number.
    const UINT* pnRegisteredMessage;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                            \
    const AFX_MSGMAP* theClass::GetMessageMap() const                     \
    {                                                                     \
        return GetThisMessageMap();                                       \
    }                                                                     \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                       \
    {                                                                     \
        typedef theClass ThisClass;                                       \
        typedef baseClass TheBaseClass;                                   \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                 \
            { 0, 0, 0, AfxSig_end, nullptr }                              \
        };                                                                \
        static const AFX_MSGMAP messageMap = {                            \
            &TheBaseClass::GetThisMessageMap, entries };                  \
        return &messageMap;                                               \
    }

#define AFX_MSG_CAST(type, member) \
    reinterpret_cast<AFX_PMSG>(static_cast<type>(member))

#define ON_COMMAND(id, memberFxn) \
    { WM_COMMAND, 0, (UINT)(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn) },
#define ON_BN_CLICKED(id, memberFxn) \
    { WM_COMMAND, BN_CLICKED, (UINT)(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn) },
#define ON_MESSAGE(message, memberFxn) \
    { (UINT)(message), 0, 0, AfxSig_lwl, \
      AFX_MSG_CAST(LRESULT (CCmdTarget::*)(WPARAM, LPARAM), &ThisClass::memberFxn) },
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    { 0, 0, 0, AfxSig_lwl, \
      AFX_MSG_CAST(LRESULT (CCmdTarget::*)(WPARAM, LPARAM), &ThisClass::memberFxn), &(nMessageVariable) },
#define ON_WM_SYSCOMMAND() \
    { WM_SYSCOMMAND, 0, 0, AfxSig_vwl, \
      AFX_MSG_CAST(void (CCmdTarget::*)(UINT, LPARAM), &ThisClass::OnSysCommand) },
#define ON_WM_ENDSESSION() \
    { WM_ENDSESSION, 0, 0, AfxSig_vb, \
      AFX_MSG_CAST(void (CCmdTarget::*)(BOOL), &ThisClass::OnEndSession) },
#define ON_WM_DESTROY() \
    { WM_DESTROY, 0, 0, AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::OnDestroy) },
#define ON_WM_PAINT() \
    { WM_PAINT, 0, 0, AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::OnPaint) },
#define ON_WM_QUERYDRAGICON() \
    { WM_QUERYDRAGICON, 0, 0, AfxSig_hv, \
      AFX_MSG_CAST(HCURSOR (CCmdTarget::*)(), &ThisClass::OnQueryDragIcon) },

class CCmdTarget {
public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Routes a command through this object's message map; TRUE when handled.
    BOOL OnCmdMsg(UINT nID, UINT nCode);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// ---------------------------------------------------------------------------
// Text of any length, on the heap.

class CString {
public:
    CString() = default;
    ~CString() { delete[] m_pszData; }
    CString(const CString&) = delete;
    CString& operator=(const CString&) = delete;

    // Room for nLength characters and the terminating zero; the text is emptied.
    LPWSTR GetBuffer(int nLength);
    LPCWSTR GetString() const { return m_pszData != nullptr ? m_pszData : L""; }

private:
    LPWSTR m_pszData = nullptr;
};

// ---------------------------------------------------------------------------
// Windows and controls. A CWnd only refers to a window; it never owns one.

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hWnd, message, wParam, lParam);
    }
    void SetWindowText(LPCWSTR lpszString) { ::SetWindowTextW(m_hWnd, lpszString); }
    void GetWindowText(CString& rString) const;
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    void GetClientRect(LPRECT lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon)
    {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                                   reinterpret_cast<LPARAM>(hIcon)));
    }
    HMENU GetSystemMenu(BOOL bRevert) const { return ::GetSystemMenu(m_hWnd, bRevert); }
    int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = nullptr, UINT nType = MB_OK)
    {
        return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
    }

protected:
    // Leaves the message being handled to the system's default processing.
    void Default() { m_bDefaultProcessing = true; }

    afx_msg void OnSysCommand(UINT /*nID*/, LPARAM /*lParam*/) { Default(); }
    afx_msg void OnPaint() { Default(); }
    afx_msg void OnEndSession(BOOL /*bEnding*/) { Default(); }
    afx_msg void OnDestroy() { Default(); }

    // Dispatches through the message map; FALSE when the message is not handled.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

private:
    bool m_bDefaultProcessing = false;
};

class CEdit : public CWnd {};
class CStatic : public CWnd {};

// ---------------------------------------------------------------------------
// Painting

class CPaintDC {
public:
    explicit CPaintDC(CWnd* pWnd) : m_hWnd(pWnd->m_hWnd) { m_hDC = ::BeginPaint(m_hWnd, &m_ps); }
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

private:
    HWND m_hWnd;
    HDC m_hDC;
    PAINTSTRUCT m_ps;
};

// ---------------------------------------------------------------------------
// Dialogs

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

// Binds a control of the dialog to a wrapper object, once.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

    // Runs the dialog modally; its end code, or -1 when it could not be created.
    virtual INT_PTR DoModal();
    // Ends a modal box still open over this dialog first: its loop would
    // otherwise keep the program running behind a dialog that is gone. Every
    // end of the dialog comes through here, its OK and cancel handling too.
    virtual void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

protected:
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
    virtual void OnOK();
    virtual void OnCancel();

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};

class CDialogEx : public CDialog {
public:
    using CDialog::CDialog;
};

// ---------------------------------------------------------------------------
// The application object and the framework's services around it

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCWSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    HICON LoadIcon(UINT nIDResource) const;
    void SetRegistryKey(LPCWSTR lpszRegistryKey) { m_pszRegistryKey = lpszRegistryKey; }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    LPCWSTR m_pszAppName;
    LPCWSTR m_pszRegistryKey = nullptr;  // where a profile would be kept; nothing is written
    DWORD m_dwRestartManagerSupportFlags = 0;

    // The framework's help command; the program ships no help file.
    afx_msg void OnHelp() {}

private:
    void RegisterWithRestartManager();
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// The framework's help command.
#define ID_HELP 0xE146

// Turns on containment of ActiveX controls in dialogs.
void AfxEnableControlContainer();

class CShellManager {
public:
    CShellManager() = default;
    CShellManager(const CShellManager&) = delete;
    CShellManager& operator=(const CShellManager&) = delete;
};

class CMFCVisualManager {
public:
    virtual ~CMFCVisualManager() = default;
    // Makes a new TManager the look of the framework's own controls.
    template <class TManager>
    static void SetDefaultManager()
    {
        delete s_pDefaultManager;
        s_pDefaultManager = new TManager;
    }
    static CMFCVisualManager* GetInstance() { return s_pDefaultManager; }

private:
    static CMFCVisualManager* s_pDefaultManager;
};

class CMFCVisualManagerWindows : public CMFCVisualManager {};

// ---------------------------------------------------------------------------
// Trace output to the debugger

enum AfxTraceCategory { traceAppMsg };

void AfxTrace(AfxTraceCategory category, UINT nLevel, LPCWSTR lpszFormat, ...);
#define TRACE AfxTrace
