// A window of the tests' own that stands in for the game, and the jumps it sees.
#pragma once

#include <windows.h>

#include <vector>

#include "lock.h"

#include "input.h"
#include "program.h"

namespace harness {

struct GameEvent {
    UINT message;
    LONGLONG atUs;
    POINT pt;  // screen position
};

// A window that covers the screen, stays on top, never takes the focus, and
// records the mouse buttons that reach it, as the game's window would see them
// on Windows: WM_LBUTTONDOWN is the primary button, whichever it is.
class GameWindow {
public:
    explicit GameWindow(RECT rect = { 0, 0, 1280, 1024 });
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    std::vector<GameEvent> Events() const;
    std::vector<GameEvent> Events(UINT message) const;
    size_t Count(UINT message) const { return Events(message).size(); }
    bool WaitForCount(UINT message, size_t count, DWORD timeoutMs) const;
    HWND Handle() const { return m_hWnd; }

private:
    static DWORD WINAPI ThreadProc(LPVOID param);
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static UINT AsWindowsDelivers(UINT message);
    void Record(UINT message, LPARAM lParam);

    RECT m_rect;
    HANDLE m_hThread = nullptr;
    HANDLE m_hReady = nullptr;
    HANDLE m_hRecorded = nullptr;  // auto-reset: set as each event is recorded
    DWORD m_threadId = 0;
    HWND m_hWnd = nullptr;
    mutable Lock m_lock;
    std::vector<GameEvent> m_events;
};

struct Jump {
    LONGLONG holdUs;
    LONGLONG settleUs;  // from the second release at the window to the button-down
    POINT downAt;
    LONGLONG downUs, upUs;  // when the window received them
};

// Two middle-button releases and the left press they make, as measured at the
// game window; afterSecondRelease, where given, runs as soon as the second is sent.
bool MakeJump(Program& program, GameWindow& game, Source source, POINT first, POINT second, Jump* jump,
              DWORD timeoutMs, const std::function<void()>& afterSecondRelease = nullptr);

// Starts a jump that holds the button for 5 s and waits until it is held.
bool StartLongPress(Program& program, GameWindow& game);

// A plain window of the tests' own, in front of the others.
class FrontWindow {
public:
    FrontWindow();
    ~FrontWindow() { ::DestroyWindow(m_hWnd); }
    FrontWindow(const FrontWindow&) = delete;
    FrontWindow& operator=(const FrontWindow&) = delete;
    HWND Handle() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

}  // namespace harness
