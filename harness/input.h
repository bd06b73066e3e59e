// Mouse and keyboard input, from the X server as a real device sends it or
// through SendInput.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace harness {

// Mouse records for SendInput. Defined here, so that the desktop tests, which
// link nothing else of this, build theirs with the same.

// A button event, or a move by dx, dy mickeys, at the cursor.
inline INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.dx = dx;
    input.mi.dy = dy;
    return input;
}

// A move to a pixel of the primary monitor, in the 0 to 65535 of an absolute
// move, rounded up so that it lands on that pixel and not the one before.
inline INPUT MoveTo(POINT pt)
{
    int width = ::GetSystemMetrics(SM_CXSCREEN);
    int height = ::GetSystemMetrics(SM_CYSCREEN);
    return MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, (pt.x * 65536 + width - 1) / width,
                      (pt.y * 65536 + height - 1) / height);
}

// A move there, then nReleases presses and releases of the middle button.
inline void AddMiddleReleasesAt(std::vector<INPUT>* inputs, POINT pt, int nReleases)
{
    inputs->push_back(MoveTo(pt));
    for (int i = 0; i < nReleases; ++i)
        inputs->insert(inputs->end(), { MouseInput(MOUSEEVENTF_MIDDLEDOWN), MouseInput(MOUSEEVENTF_MIDDLEUP) });
}

// All in one call, so that no other input comes between them.
inline UINT SendInputs(std::vector<INPUT> inputs)
{
    return ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

enum class Source { XServer, SendInput };
const char* SourceName(Source source);
bool HaveXServerInput();
// Runs xdotool with those arguments: input from the X server, as a device
// sends it. Under Wine it cannot be waited for: false where it did not start.
bool RunXdotool(const std::wstring& arguments);

// One mouse event through SendInput, at the cursor.
void SendMouse(DWORD flags);
void MoveCursor(Source source, POINT pt);
// Moves there, presses and releases the middle button.
void MiddleClick(Source source, POINT pt);
void LeftClick(POINT pt);
void PressKey(WORD vk);
// Clicks the close box of a top-level window in its caption.
bool ClickCloseBox(HWND hWnd);

}  // namespace harness
