#include "input.h"

#include "program.h"

namespace harness {

namespace {
const wchar_t kXdotool[] = L"/usr/bin/xdotool";
}  // namespace

const char* SourceName(Source source)
{
    return source == Source::XServer ? "XServer" : "SendInput";
}

namespace {
std::wstring XdotoolMove(POINT pt)
{
    return L"mousemove " + std::to_wstring(pt.x) + L" " + std::to_wstring(pt.y);
}

}  // namespace

void SendMouse(DWORD flags)
{
    SendInputs({ MouseInput(flags) });
}

// Under Wine a program of the host's, as xdotool is, runs with no process of
// Wine's to wait on: CreateProcess succeeds, gives no process handle, and
// puts into the thread's what it happens to have, which may be the number of
// any handle of the tests'. Only a process handle that it gave is waited on,
// and only then are the two closed; what the program does is waited for
// where it shows.
bool RunXdotool(const std::wstring& arguments)
{
    std::wstring commandLine = std::wstring(kXdotool) + L" " + arguments;
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess != nullptr) {
        ::WaitForSingleObject(pi.hProcess, 10000);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    return true;
}

bool HaveXServerInput()
{
    return ::GetFileAttributesW(kXdotool) != INVALID_FILE_ATTRIBUTES;
}

namespace {
// Under Wine the pointer's move reaches the X server, and the X server's
// motion events come back a little later: a click sent before they have
// settled may be seen at the old position.
void SetCursorAndSettle(POINT pt)
{
    ::SetCursorPos(pt.x, pt.y);
    int steady = 0;
    WaitUntil(
        [&] {
            POINT now;
            ::GetCursorPos(&now);
            steady = (now.x == pt.x && now.y == pt.y) ? steady + 1 : 0;
            if (steady == 0)
                ::SetCursorPos(pt.x, pt.y);
            return steady >= 4;
        },
        2000);
}
}  // namespace

void MoveCursor(Source source, POINT pt)
{
    if (source == Source::XServer)
        RunXdotool(XdotoolMove(pt));
    else
        SetCursorAndSettle(pt);
}

void MiddleClick(Source source, POINT pt)
{
    if (source == Source::XServer) {
        RunXdotool(XdotoolMove(pt) + L" click 2");
    } else {
        SetCursorAndSettle(pt);
        SendMouse(MOUSEEVENTF_MIDDLEDOWN);
        SendMouse(MOUSEEVENTF_MIDDLEUP);
    }
}

void LeftClick(POINT pt)
{
    SetCursorAndSettle(pt);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
}

void PressKey(WORD vk)
{
    INPUT inputs[2] = {};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = vk;
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, inputs, sizeof(INPUT));
}

bool ClickCloseBox(HWND hWnd)
{
    RECT rect;
    if (!::GetWindowRect(hWnd, &rect))
        return false;
    for (int y = rect.top; y < rect.top + 40; y += 2) {
        for (int x = rect.right - 1; x > rect.right - 80; x -= 2) {
            DWORD_PTR hit = 0;
            ::SendMessageTimeoutW(hWnd, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000, &hit);
            if (hit == HTCLOSE) {
                LeftClick({ x - 3, y + 3 });
                return true;
            }
        }
    }
    return false;
}

}  // namespace harness
