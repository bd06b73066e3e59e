#include "hookcost.h"

#include <algorithm>
#include <string>
#include <vector>

#include "../harness/processes.h"
#include "../harness/program.h"

namespace {

LRESULT CALLBACK PassOn(int nCode, WPARAM wParam, LPARAM lParam)
{
    return ::CallNextHookEx(nullptr, nCode, wParam, lParam);
}

// Milliseconds that a storm of mouse moves takes to go through SendInput.
double StormMs(int moves)
{
    std::vector<INPUT> inputs(moves);
    for (int i = 0; i < moves; ++i) {
        inputs[i].type = INPUT_MOUSE;
        inputs[i].mi.dwFlags = MOUSEEVENTF_MOVE;
        inputs[i].mi.dx = (i % 2 == 0) ? 1 : -1;
    }
    // Under Wine the moves a thread sends while no hook is installed leave it
    // work that it does only when it next looks at its messages; until then
    // every move it sends through a hook takes longer, the more so the more it
    // sent before (10,000 moves made the next storm through a hook 70% slower).
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    LONGLONG start = harness::NowUs();
    for (const INPUT& input : inputs)
        ::SendInput(1, const_cast<INPUT*>(&input), sizeof(INPUT));
    return (harness::NowUs() - start) / 1000.0;
}

}  // namespace

double FastestStormMs(int rounds, int moves)
{
    ::SetCursorPos(900, 600);
    double fastest = StormMs(moves);
    for (int i = 1; i < rounds; ++i)
        fastest = std::min(fastest, StormMs(moves));
    return fastest;
}

int RunPassThroughHook(const char* pszReadyEvent)
{
    HHOOK hook = ::SetWindowsHookExW(WH_MOUSE_LL, &PassOn, ::GetModuleHandleW(nullptr), 0);
    if (hook == nullptr)
        return 1;
    if (pszReadyEvent != nullptr) {
        COwnedHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, pszReadyEvent));
        if (ready.Get() != nullptr)
            ::SetEvent(ready.Get());
    }
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    ::UnhookWindowsHookEx(hook);
    return 0;
}

PassThroughHook::PassThroughHook() : m_job(shared::CreateJobThatEndsItsProgramsOnClose())
{
    if (m_job.Get() == nullptr)
        return;
    // Its hook is in place once it sets the event: a storm before that would
    // pass through no hook, or only part of the way through one.
    static int s_nStarted = 0;
    std::wstring readyName = L"Local\\Quorvel benchmark " + std::to_wstring(::GetCurrentProcessId())
        + L": pass-through hook " + std::to_wstring(++s_nStarted) + L" in place";
    COwnedHandle ready(::CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    if (ready.Get() == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS)
        return;
    wchar_t path[MAX_PATH];
    std::wstring self(path, ::GetModuleFileNameW(nullptr, path, MAX_PATH));
    std::wstring commandLine = L"\"" + self + L"\" " + kPassThroughHookArgument + L" \"" + readyName + L"\"";
    // Suspended until it is in the job, so that it never hooks outside it.
    // Where the benchmark runs in a job itself (started by a test runner or a
    // scheduler), Windows 8 and later nest the two; Windows 7 lets a process
    // belong to one job alone, and there it must leave the benchmark's, where
    // that job allows it.
    for (DWORD flags : { CREATE_SUSPENDED, CREATE_SUSPENDED | CREATE_BREAKAWAY_FROM_JOB }) {
        STARTUPINFOW si = { sizeof(si) };
        PROCESS_INFORMATION pi;
        if (!::CreateProcessW(self.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si,
                              &pi))
            continue;
        COwnedHandle process(pi.hProcess), thread(pi.hThread);
        const HANDLE readyOrEnded[] = { ready.Get(), process.Get() };
        DWORD dwStartedAt = ::GetTickCount();
        if (::AssignProcessToJobObject(m_job.Get(), process.Get()) && ::ResumeThread(thread.Get()) != DWORD(-1)
            && ::WaitForMultipleObjects(2, readyOrEnded, FALSE, 10000) == WAIT_OBJECT_0) {
            m_process.Reset(process.Release());
            m_dwInPlaceAfterMs = ::GetTickCount() - dwStartedAt;
            return;
        }
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 5000);
    }
}

PassThroughHook::~PassThroughHook()
{
    if (m_process.Get() == nullptr)
        return;
    ::TerminateProcess(m_process.Get(), 0);
    ::WaitForSingleObject(m_process.Get(), 5000);
}
