// The least a program with a low-level mouse hook can cost: a hook that only
// passes every event on. The benchmark measures Quorvel against it.
#include <windows.h>

namespace {
LRESULT CALLBACK PassOn(int nCode, WPARAM wParam, LPARAM lParam)
{
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}
}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE, LPWSTR, int)
{
    HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, &PassOn, hInstance, 0);
    if (hook == nullptr)
        return 1;
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    ::UnhookWindowsHookEx(hook);
    return 0;
}
