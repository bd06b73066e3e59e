#include "system.h"

#include <algorithm>

#include "../harness/program.h"

namespace {

FARPROC FromNtdll(const char* name)
{
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr ? ::GetProcAddress(ntdll, name) : nullptr;
}

ULONGLONG Ticks(const FILETIME& t)
{
    return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

}  // namespace

std::string SystemName()
{
    // GetVersionEx answers what the exe's manifest allows; the kernel the truth.
    typedef LONG(WINAPI * RtlGetVersionFn)(OSVERSIONINFOW*);
    OSVERSIONINFOW version = { sizeof(version) };
    if (auto pfn = reinterpret_cast<RtlGetVersionFn>(FromNtdll("RtlGetVersion")))
        pfn(&version);
    DWORD revision = 0, size = sizeof(revision);
    ::RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", L"UBR",
                   RRF_RT_REG_DWORD, nullptr, &revision, &size);
    char windows[64];
    snprintf(windows, sizeof(windows), "Windows %lu.%lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion,
             version.dwBuildNumber, revision);
    typedef const char*(__cdecl * WineGetVersionFn)();
    if (auto pfn = reinterpret_cast<WineGetVersionFn>(FromNtdll("wine_get_version")))
        return std::string("Wine ") + pfn() + " (as " + windows + ")";
    return windows;
}

double TimerResolutionMs()
{
    typedef LONG(NTAPI * NtQueryTimerResolutionFn)(PULONG coarsest, PULONG finest, PULONG current);
    auto pfn = reinterpret_cast<NtQueryTimerResolutionFn>(FromNtdll("NtQueryTimerResolution"));
    ULONG coarsest = 0, finest = 0, current = 0;  // in units of 100 ns
    if (pfn == nullptr || pfn(&coarsest, &finest, &current) < 0)
        return 0;
    return current / 1e4;
}

double TimerLatenessMs()
{
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0x00000002, TIMER_ALL_ACCESS);
    if (timer == nullptr)
        return 0;
    double latest = 0;
    static const int kWaitsUs[] = { 1000, 2500, 5300, 13700, 30000 };
    for (int i = 0; i < 40; ++i) {
        int waitUs = kWaitsUs[i % 5];
        LARGE_INTEGER due;
        due.QuadPart = -10LL * waitUs;
        LONGLONG start = harness::NowUs();
        ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
        ::WaitForSingleObject(timer, INFINITE);
        latest = std::max(latest, (harness::NowUs() - start - waitUs) / 1000.0);
    }
    ::CloseHandle(timer);
    return latest;
}

// (Wine's GetProcessTimes for another process gives 100 ms and more in 10 s
// where its threads had none.)
std::vector<double> ThreadCpuMs(DWORD processId)
{
    std::vector<std::pair<ULONGLONG, double>> threads;  // created at, processor time
    for (DWORD threadId : harness::ThreadsOf(processId)) {
        HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
        FILETIME created = {}, exited, kernel = {}, user = {};
        if (thread != nullptr) {
            ::GetThreadTimes(thread, &created, &exited, &kernel, &user);
            ::CloseHandle(thread);
        }
        threads.push_back({ Ticks(created), (Ticks(kernel) + Ticks(user)) / 1e4 });
    }
    std::sort(threads.begin(), threads.end());
    std::vector<double> times;
    for (const auto& t : threads)
        times.push_back(t.second);
    return times;
}

bool IsCovered(HWND hWnd)
{
    POINT center = harness::CenterOf(hWnd);
    HWND atCenter = ::WindowFromPoint(center);
    return atCenter != nullptr && ::GetAncestor(atCenter, GA_ROOT) != hWnd;
}
