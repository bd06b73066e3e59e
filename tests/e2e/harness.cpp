#include "harness.h"

namespace e2e {

const wchar_t kMainCaption[] = L"跳一跳辅助 By Pellum";
const wchar_t kAboutCaption[] = L"关于 Quorvel";
const wchar_t kFirstPointStatus[] = L"等待选择第一个点";
const wchar_t kSecondPointStatus[] = L"等待选择第二个点";

namespace {
const wchar_t kXdotool[] = L"/usr/bin/xdotool";
const int kStatusId = 1005;
const int kEditId = 1000;
const int kSetButtonId = 1003;
}  // namespace

std::wstring ExeDirectory()
{
    wchar_t path[MAX_PATH];
    DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

HANDLE StartBesideUs(const wchar_t* exeName)
{
    std::wstring path = ExeDirectory() + L"\\" + exeName;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    ::CloseHandle(pi.hThread);
    return pi.hProcess;
}

std::wstring QuorvelPath()
{
    return ExeDirectory() + L"\\Quorvel.exe";
}

LONGLONG NowUs()
{
    static LONGLONG frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    ::QueryPerformanceCounter(&c);
    return c.QuadPart / frequency * 1000000 + c.QuadPart % frequency * 1000000 / frequency;
}

bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs)
{
    DWORD start = ::GetTickCount();
    for (;;) {
        if (cond())
            return true;
        if (::GetTickCount() - start > timeoutMs)
            return cond();
        ::Sleep(5);
        // Under Wine a thread that sends input has work to do when it looks at
        // its messages; left undone, the input it sends later, and presses
        // that pass while it waits, reach the windows later.
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&msg);
    }
}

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
    const wchar_t* caption;
    HWND found;
};

BOOL CALLBACK FindProc(HWND hWnd, LPARAM lParam)
{
    FindData* data = reinterpret_cast<FindData*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid == data->pid && ::IsWindowVisible(hWnd) && WindowText(hWnd) == data->caption) {
        data->found = hWnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

HWND FindProcessWindow(DWORD dwProcessId, const wchar_t* caption)
{
    FindData data = { dwProcessId, caption, nullptr };
    ::EnumWindows(&FindProc, reinterpret_cast<LPARAM>(&data));
    return data.found;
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

// ---------------------------------------------------------------------------

Program::Program(const wchar_t* exeName)
{
    std::wstring path = ExeDirectory() + L"\\" + exeName;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW si = { sizeof(si) };
    if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                          ExeDirectory().c_str(), &si, &m_pi))
        m_pi = {};
}

Program::~Program()
{
    if (m_pi.hProcess != nullptr) {
        if (::WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_pi.hProcess, 99);
            ::WaitForSingleObject(m_pi.hProcess, 10000);
        }
        ::CloseHandle(m_pi.hThread);
        ::CloseHandle(m_pi.hProcess);
    }
}

bool Program::WaitForDialog(DWORD timeoutMs)
{
    if (m_pi.hProcess == nullptr)
        return false;
    return WaitUntil(
        [this] {
            m_hDialog = FindProcessWindow(m_pi.dwProcessId, kMainCaption);
            return m_hDialog != nullptr && Status() == kFirstPointStatus;
        },
        timeoutMs);
}

std::wstring Program::Status() const
{
    return Text(kStatusId);
}

bool Program::WaitForStatus(const wchar_t* status, DWORD timeoutMs) const
{
    return WaitUntil([&] { return Status() == status; }, timeoutMs);
}

void Program::SetCoefficient(const wchar_t* text)
{
    ::SendMessageW(Control(kEditId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    ::SendMessageW(Control(kSetButtonId), BM_CLICK, 0, 0);
}

bool Program::WaitForExit(DWORD timeoutMs)
{
    return m_pi.hProcess != nullptr && ::WaitForSingleObject(m_pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

DWORD Program::ExitCode() const
{
    DWORD code = 0;
    ::GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

// ---------------------------------------------------------------------------

const char* SourceName(Source source)
{
    return source == Source::XServer ? "XServer" : "SendInput";
}

namespace {
bool RunAndWait(const std::wstring& commandLine)
{
    std::wstring line = commandLine;
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

std::wstring XdotoolMove(POINT pt)
{
    return std::wstring(kXdotool) + L" mousemove " + std::to_wstring(pt.x) + L" " + std::to_wstring(pt.y);
}

}  // namespace

void SendMouse(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof(input));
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
        RunAndWait(XdotoolMove(pt));
    else
        SetCursorAndSettle(pt);
}

void MiddleClick(Source source, POINT pt)
{
    if (source == Source::XServer) {
        RunAndWait(XdotoolMove(pt) + L" click 2");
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

// ---------------------------------------------------------------------------

GameWindow::GameWindow(RECT rect) : m_rect(rect)
{
    // winpthreads sets a mutex up on its first lock, and two threads that lock
    // it for the first time at once can see that fail (std::system_error, EINVAL):
    // take it once here, before the window's thread exists.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_hReady = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hThread = ::CreateThread(nullptr, 0, &GameWindow::ThreadProc, this, 0, &m_threadId);
    ::WaitForSingleObject(m_hReady, 10000);
}

GameWindow::~GameWindow()
{
    ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(m_hThread, 10000);
    ::CloseHandle(m_hThread);
    ::CloseHandle(m_hReady);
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
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        if (self != nullptr)
            self->Record(msg, lParam);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(hWnd, msg, wParam, lParam);
}

void GameWindow::Record(UINT message, LPARAM lParam)
{
    GameEvent event = { message, NowUs(), { (short)LOWORD(lParam), (short)HIWORD(lParam) } };
    ::ClientToScreen(m_hWnd, &event.pt);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
}

std::vector<GameEvent> GameWindow::Events() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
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
    return WaitUntil([&] { return Count(message) >= count; }, timeoutMs);
}

bool MakeJump(Program& program, GameWindow& game, Source source, POINT first, POINT second, Jump* jump,
              DWORD timeoutMs)
{
    size_t releases = game.Count(WM_MBUTTONUP);
    size_t ups = game.Count(WM_LBUTTONUP);
    MiddleClick(source, first);
    if (!program.WaitForStatus(kSecondPointStatus) || !game.WaitForCount(WM_MBUTTONUP, releases + 1, 5000))
        return false;
    MiddleClick(source, second);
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

// ---------------------------------------------------------------------------

ExeResources::ExeResources(const std::wstring& path)
    : m_hModule(::LoadLibraryExW(path.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
{
}

ExeResources::~ExeResources()
{
    if (m_hModule != nullptr)
        ::FreeLibrary(m_hModule);
}

std::vector<BYTE> ExeResources::Find(LPCWSTR type, LPCWSTR name, WORD language) const
{
    HRSRC hInfo = ::FindResourceExW(m_hModule, type, name, language);
    if (hInfo == nullptr)
        return {};
    HGLOBAL hData = ::LoadResource(m_hModule, hInfo);
    const BYTE* p = static_cast<const BYTE*>(::LockResource(hData));
    if (p == nullptr)
        return {};
    return std::vector<BYTE>(p, p + ::SizeofResource(m_hModule, hInfo));
}

namespace {
class Reader {
public:
    Reader(const std::vector<BYTE>& data) : m_data(data) {}
    bool ok() const { return m_ok; }
    template <class T>
    T Get()
    {
        T value = {};
        if (m_pos + sizeof(T) > m_data.size()) {
            m_ok = false;
            return value;
        }
        memcpy(&value, &m_data[m_pos], sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    std::wstring String()
    {
        std::wstring s;
        for (WORD ch; (ch = Get<WORD>()) != 0 && m_ok;)
            s += static_cast<wchar_t>(ch);
        return s;
    }
    std::wstring StringOrOrdinal()
    {
        WORD first = Get<WORD>();
        if (first == 0)
            return L"";
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Get<WORD>());
        std::wstring s(1, static_cast<wchar_t>(first));
        return s + String();
    }
    void AlignDword() { m_pos = (m_pos + 3) & ~size_t(3); }
    void Skip(size_t n) { m_pos += n; }

private:
    const std::vector<BYTE>& m_data;
    size_t m_pos = 0;
    bool m_ok = true;
};
}  // namespace

bool ExeResources::ReadDialog(int id, WORD language, DialogTemplate* d) const
{
    std::vector<BYTE> data = Find(RT_DIALOG, MAKEINTRESOURCEW(id), language);
    if (data.empty())
        return false;
    Reader r(data);
    if (r.Get<WORD>() != 1 || r.Get<WORD>() != 0xFFFF)
        return false;  // not an extended template
    r.Get<DWORD>();    // help id
    d->exStyle = r.Get<DWORD>();
    d->style = r.Get<DWORD>();
    WORD count = r.Get<WORD>();
    d->x = r.Get<short>();
    d->y = r.Get<short>();
    d->cx = r.Get<short>();
    d->cy = r.Get<short>();
    d->menu = r.StringOrOrdinal();
    d->windowClass = r.StringOrOrdinal();
    d->title = r.String();
    d->pointSize = d->weight = 0;
    d->italic = d->charset = 0;
    if (d->style & (DS_SETFONT | DS_SHELLFONT)) {
        d->pointSize = r.Get<WORD>();
        d->weight = r.Get<WORD>();
        d->italic = r.Get<BYTE>();
        d->charset = r.Get<BYTE>();
        d->typeface = r.String();
    }
    d->items.clear();
    for (WORD i = 0; i < count && r.ok(); ++i) {
        r.AlignDword();
        TemplateItem item;
        r.Get<DWORD>();  // help id
        item.exStyle = r.Get<DWORD>();
        item.style = r.Get<DWORD>();
        item.x = r.Get<short>();
        item.y = r.Get<short>();
        item.cx = r.Get<short>();
        item.cy = r.Get<short>();
        item.id = static_cast<int>(r.Get<DWORD>());
        item.windowClass = r.StringOrOrdinal();
        item.title = r.StringOrOrdinal();
        r.Skip(r.Get<WORD>());
        d->items.push_back(item);
    }
    return r.ok();
}

}  // namespace e2e
