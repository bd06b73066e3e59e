#include "afxwin.h"

#include <stdarg.h>
#include <stdio.h>

void AfxTrace(AfxTraceCategory /*category*/, UINT /*nLevel*/, LPCWSTR lpszFormat, ...)
{
    wchar_t szMessage[512];
    va_list args;
    va_start(args, lpszFormat);
    int nLength = _vsnwprintf(szMessage, _countof(szMessage) - 1, lpszFormat, args);
    va_end(args);
    szMessage[nLength >= 0 ? nLength : _countof(szMessage) - 1] = L'\0';
    ::OutputDebugStringW(szMessage);
}
