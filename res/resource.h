// Resource ids of Quorvel.exe.
#pragma once

#define IDD_ABOUTBOX                100
#define IDS_ABOUTBOX                101
#define IDD_QUORVEL_DIALOG          102
#define IDR_MAINFRAME               128

#define IDC_EDIT_COEFFICIENT        1000
#define IDC_BUTTON_RESET            1002
#define IDC_BUTTON_SET_COEFFICIENT  1003
#define IDC_STATIC_COEFFICIENT      1004
#define IDC_STATIC_STATUS           1005

#define IDM_ABOUTBOX                0x0010

#ifndef IDC_STATIC
#define IDC_STATIC                  (-1)
#endif
