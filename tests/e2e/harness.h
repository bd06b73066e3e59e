// Driving the real Quorvel.exe from another process, as a user would: start it,
// find its windows, read them back, send it mouse and keyboard input, and watch
// what reaches a window of our own that stands in for the game.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace e2e {

extern const wchar_t kMainCaption[];
extern const wchar_t kAboutCaption[];
extern const wchar_t kFirstPointStatus[];
extern const wchar_t kSecondPointStatus[];

std::wstring ExeDirectory();
// Starts a program that stands beside this one; its process handle, or null.
HANDLE StartBesideUs(const wchar_t* exeName);
LONGLONG NowUs();
// Polls cond until it holds or timeoutMs pass; the result of the last poll.
bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs);

std::wstring WindowText(HWND hWnd);  // through WM_GETTEXT, which crosses processes
std::wstring ClassName(HWND hWnd);
std::vector<HWND> ChildWindows(HWND hParent);  // direct children, in Z (= template) order
// A visible top-level window of the process with this caption, or null.
HWND FindProcessWindow(DWORD dwProcessId, const wchar_t* caption);
HWND FocusOf(HWND hWnd);  // the focus window of the thread that owns hWnd
POINT CenterOf(HWND hWnd);  // in screen coordinates

class Program {
public:
    explicit Program(const wchar_t* exeName = L"Quorvel.exe");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Waits for the main dialog to show its first status.
    bool WaitForDialog(DWORD timeoutMs = 20000);
    HWND Dialog() const { return m_hDialog; }
    HWND Control(int id) const { return ::GetDlgItem(m_hDialog, id); }
    std::wstring Text(int id) const { return WindowText(Control(id)); }
    std::wstring Status() const;
    bool WaitForStatus(const wchar_t* status, DWORD timeoutMs = 5000) const;
    // Types into the edit box and clicks "设定系数"; for a value that is accepted.
    void SetCoefficient(const wchar_t* text);

    DWORD ProcessId() const { return m_pi.dwProcessId; }
    HANDLE Process() const { return m_pi.hProcess; }
    bool WaitForExit(DWORD timeoutMs);
    DWORD ExitCode() const;

private:
    PROCESS_INFORMATION m_pi = {};
    HWND m_hDialog = nullptr;
};

enum class Source { XServer, SendInput };
const char* SourceName(Source source);
bool HaveXServerInput();

// One mouse event through SendInput, at the cursor.
void SendMouse(DWORD flags);
void MoveCursor(Source source, POINT pt);
// Moves there, presses and releases the middle button.
void MiddleClick(Source source, POINT pt);
void LeftClick(POINT pt);
void PressKey(WORD vk);
// Clicks the close box of a top-level window in its caption.
bool ClickCloseBox(HWND hWnd);

struct GameEvent {
    UINT message;
    LONGLONG atUs;
    POINT pt;  // screen position
};

// A window that covers the screen, stays on top, never takes the focus, and
// records the mouse buttons that reach it, as the game's window would see them.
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
    void Record(UINT message, LPARAM lParam);

    RECT m_rect;
    HANDLE m_hThread = nullptr;
    HANDLE m_hReady = nullptr;
    DWORD m_threadId = 0;
    HWND m_hWnd = nullptr;
    mutable std::mutex m_mutex;
    std::vector<GameEvent> m_events;
};

struct Jump {
    LONGLONG holdUs;
    LONGLONG settleUs;  // from the second release at the window to the button-down
    POINT downAt;
    LONGLONG downUs, upUs;  // when the window received them
};

// Two middle-button releases and the left press they make, as measured at the game window.
bool MakeJump(Program& program, GameWindow& game, Source source, POINT first, POINT second,
              Jump* jump, DWORD timeoutMs);

// A dialog template as stored in an exe's resources.
struct TemplateItem {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    int id;
    std::wstring windowClass;  // "#128" for an ordinal
    std::wstring title;        // "#128" for an ordinal
};
struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy;
    std::wstring menu, windowClass, title;
    WORD pointSize;
    WORD weight;
    BYTE italic;
    BYTE charset;
    std::wstring typeface;
    std::vector<TemplateItem> items;
};

class ExeResources {
public:
    explicit ExeResources(const std::wstring& path);
    ~ExeResources();
    ExeResources(const ExeResources&) = delete;
    ExeResources& operator=(const ExeResources&) = delete;

    bool Loaded() const { return m_hModule != nullptr; }
    HMODULE Module() const { return m_hModule; }
    // The resource's bytes in that language; empty when it is not there.
    std::vector<BYTE> Find(LPCWSTR type, LPCWSTR name, WORD language) const;
    bool ReadDialog(int id, WORD language, DialogTemplate* dialog) const;

private:
    HMODULE m_hModule;
};

std::wstring QuorvelPath();

}  // namespace e2e
