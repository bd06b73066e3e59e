// Reading another process's windows: their texts, classes, children and focus.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace harness {

std::wstring WindowText(HWND hWnd);  // through WM_GETTEXT, which crosses processes
std::wstring ClassName(HWND hWnd);
std::vector<HWND> ChildWindows(HWND hParent);  // direct children, in Z (= template) order
// The first top-level window of the process that matches, or null.
HWND FindWindowOfProcess(DWORD dwProcessId, const std::function<bool(HWND)>& matches);
// A visible top-level window of the process with this caption, or null.
HWND FindProcessWindow(DWORD dwProcessId, const wchar_t* caption);
// The hidden window of a copy of the program in that process, or null.
HWND FindCopyWindow(DWORD dwProcessId);
// The name of the copies' mutex on that desktop; on this thread's where none is named.
std::wstring RunningCopyLockName(const wchar_t* desktop = nullptr);
HWND FocusOf(HWND hWnd);  // the focus window of the thread that owns hWnd
POINT CenterOf(HWND hWnd);  // in screen coordinates

}  // namespace harness
