#include "windowquery.h"

#include "../start/copynames.h"

namespace harness {

std::wstring WindowText(HWND hWnd)
{
    if (hWnd == nullptr)
        return L"<no window>";
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(hWnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length))
        return L"<no answer>";
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(hWnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]),
                          SMTO_ABORTIFHUNG, 5000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassName(HWND hWnd)
{
    wchar_t name[256];
    int n = ::GetClassNameW(hWnd, name, 256);
    return std::wstring(name, n > 0 ? n : 0);
}

std::vector<HWND> ChildWindows(HWND hParent)
{
    std::vector<HWND> children;
    for (HWND h = ::GetWindow(hParent, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT))
        children.push_back(h);
    return children;
}

namespace {
struct FindData {
    DWORD pid;
    const std::function<bool(HWND)>* matches;
    HWND found;
};

BOOL CALLBACK FindProc(HWND hWnd, LPARAM lParam)
{
    FindData* data = reinterpret_cast<FindData*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == data->pid && (*data->matches)(hWnd)) {
        data->found = hWnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND FindWindowOfProcess(DWORD dwProcessId, const std::function<bool(HWND)>& matches)
{
    FindData data = { dwProcessId, &matches, nullptr };
    ::EnumWindows(&FindProc, reinterpret_cast<LPARAM>(&data));
    return data.found;
}

HWND FindProcessWindow(DWORD dwProcessId, const wchar_t* caption)
{
    return FindWindowOfProcess(dwProcessId,
                               [&](HWND hWnd) { return ::IsWindowVisible(hWnd) && WindowText(hWnd) == caption; });
}

HWND FindCopyWindow(DWORD dwProcessId)
{
    return FindWindowOfProcess(dwProcessId, [](HWND hWnd) { return ClassName(hWnd) == kCopyWindowClass; });
}

std::wstring RunningCopyLockName(const wchar_t* desktop)
{
    wchar_t ours[64] = L"";
    DWORD needed = 0;
    if (desktop == nullptr)
        ::GetUserObjectInformationW(::GetThreadDesktop(::GetCurrentThreadId()), UOI_NAME, ours, sizeof(ours), &needed);
    return std::wstring(kRunningCopyLockPrefix) + L"." + (desktop != nullptr ? desktop : ours);
}

HWND FocusOf(HWND hWnd)
{
    GUITHREADINFO info = { sizeof(info) };
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(hWnd, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

POINT CenterOf(HWND hWnd)
{
    RECT r;
    ::GetWindowRect(hWnd, &r);
    return { (r.left + r.right) / 2, (r.top + r.bottom) / 2 };
}

}  // namespace harness
