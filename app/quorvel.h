// The application object.
#pragma once

#include "../framework/afxwin.h"

class CQuorvelApp : public CWinApp {
public:
    CQuorvelApp();
    ~CQuorvelApp() override;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CQuorvelApp theApp;
