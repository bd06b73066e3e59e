#include "gamewindow.h"

#include "program.h"

#include "input.h"

namespace harness {

GameWindow::GameWindow(RECT rect) : m_rect(rect)
{
    m_hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hRecorded = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hThread = ::CreateThread(nullptr, 0, &GameWindow::ThreadProc, this, 0, &m_threadId);
    ::WaitForSingleObject(m_hReady, 10000);
}

GameWindow::~GameWindow()
{
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(m_hThread, 10000);
    ::CloseHandle(m_hThread);
    ::CloseHandle(m_hReady);
    ::CloseHandle(m_hRecorded);
}

DWORD WINAPI GameWindow::ThreadProc(LPVOID param)
{
    GameWindow* self = static_cast<GameWindow*>(param);
    static const wchar_t kClass[] = L"QuorvelTestGame";
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &GameWindow::WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kClass;
    ::RegisterClassW(&wc);
    const RECT& r = self->m_rect;
    self->m_hWnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClass, L"game",
                                     WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                                     nullptr, wc.hInstance, nullptr);
    ::SetWindowLongPtrW(self->m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    ::ShowWindow(self->m_hWnd, SW_SHOWNOACTIVATE);
    ::UpdateWindow(self->m_hWnd);
    // Let the window settle on the screen before anyone aims at it.
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    ::Sleep(200);
    ::SetEvent(self->m_hReady);
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    return 0;
}

LRESULT CALLBACK GameWindow::WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    GameWindow* self = reinterpret_cast<GameWindow*>(::GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    switch (msg) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (self != nullptr)
            self->Record(AsWindowsDelivers(msg), lParam);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hWnd, msg, wParam, lParam);
}

UINT GameWindow::AsWindowsDelivers(UINT message)
{
    // Windows itself delivers the primary button as WM_LBUTTONDOWN while the
    // user has swapped the buttons; Wine keeps the setting but maps no button
    // by it, so only there does the window map them as Windows would. Mapped
    // on Windows too, a correct press would count as the secondary button.
    static const bool s_bSystemMapsButtons = !UnderWine();
    if (s_bSystemMapsButtons || ::GetSystemMetrics(SM_SWAPBUTTON) == 0)
        return message;
    switch (message) {
    case WM_LBUTTONDOWN:
        return WM_RBUTTONDOWN;
    case WM_LBUTTONUP:
        return WM_RBUTTONUP;
    case WM_RBUTTONDOWN:
        return WM_LBUTTONDOWN;
    case WM_RBUTTONUP:
        return WM_LBUTTONUP;
    }
    return message;
}

void GameWindow::Record(UINT message, LPARAM lParam)
{
    GameEvent event = { message, NowUs(), { (short)LOWORD(lParam), (short)HIWORD(lParam) } };
    ::ClientToScreen(m_hWnd, &event.pt);
    {
        Locked lock(m_lock);
        m_events.push_back(event);
    }
    ::SetEvent(m_hRecorded);
}

std::vector<GameEvent> GameWindow::Events() const
{
    Locked lock(m_lock);
    return m_events;
}

std::vector<GameEvent> GameWindow::Events(UINT message) const
{
    std::vector<GameEvent> selected;
    for (const GameEvent& e : Events())
        if (e.message == message)
            selected.push_back(e);
    return selected;
}

bool GameWindow::WaitForCount(UINT message, size_t count, DWORD timeoutMs) const
{
    // Woken by the window's next event, not by a clock: a look every few
    // milliseconds would be work for the machine beside the press that the
    // window measures, which the benchmark's own presses, sent from this
    // thread, would not have beside them.
    DWORD start = ::GetTickCount();
    for (;;) {
        HandleThreadMessages();
        if (Count(message) >= count)
            return true;
        DWORD elapsed = ::GetTickCount() - start;
        if (elapsed > timeoutMs)
            return false;
        ::MsgWaitForMultipleObjects(1, &m_hRecorded, FALSE, timeoutMs - elapsed + 1, QS_ALLINPUT);
    }
}

bool MakeJump(Program& program, GameWindow& game, Source source, POINT first, POINT second, Jump* jump,
              DWORD timeoutMs, const std::function<void()>& afterSecondRelease)
{
    size_t releases = game.Count(WM_MBUTTONUP);
    size_t ups = game.Count(WM_LBUTTONUP);
    MiddleClick(source, first);
    if (!program.WaitForStatus(kSecondPointStatus) || !game.WaitForCount(WM_MBUTTONUP, releases + 1, 5000))
        return false;
    MiddleClick(source, second);
    if (afterSecondRelease)
        afterSecondRelease();
    if (!game.WaitForCount(WM_LBUTTONUP, ups + 1, timeoutMs))
        return false;
    std::vector<GameEvent> events = game.Events();
    const GameEvent* release = nullptr;
    const GameEvent* down = nullptr;
    const GameEvent* up = nullptr;
    size_t seenReleases = 0;
    for (const GameEvent& e : events) {
        if (e.message == WM_MBUTTONUP && ++seenReleases == releases + 2)
            release = &e;
        else if (release != nullptr && down == nullptr && e.message == WM_LBUTTONDOWN)
            down = &e;
        else if (down != nullptr && up == nullptr && e.message == WM_LBUTTONUP)
            up = &e;
    }
    if (release == nullptr || down == nullptr || up == nullptr)
        return false;
    jump->holdUs = up->atUs - down->atUs;
    jump->settleUs = down->atUs - release->atUs;
    jump->downAt = down->pt;
    jump->downUs = down->atUs;
    jump->upUs = up->atUs;
    return true;
}

bool StartLongPress(Program& program, GameWindow& game)
{
    program.SetCoefficient(L"5");
    MiddleClick(Source::SendInput, { 500, 100 });
    if (!program.WaitForStatus(kSecondPointStatus))
        return false;
    MiddleClick(Source::SendInput, { 1100, 900 });
    return game.WaitForCount(WM_LBUTTONDOWN, 1, 5000);
}

FrontWindow::FrontWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuorvelTestFront";
    ::RegisterClassW(&wc);
    m_hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 700, 600, 300, 200,
                               nullptr, nullptr, wc.hInstance, nullptr);
    ::SetForegroundWindow(m_hWnd);
    WaitUntil([&] { return ::GetForegroundWindow() == m_hWnd; }, 2000);
}

}  // namespace harness
