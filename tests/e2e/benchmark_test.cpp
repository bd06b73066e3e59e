// The benchmark ended from outside, as Task Manager's End task ends a process:
// what it started for its own measuring ends with it.
#include <gtest/gtest.h>

#include <wchar.h>

#include <ostream>
#include <string>
#include <vector>

#include "../../harness/harness.h"

#include <tlhelp32.h>

using namespace harness;

namespace {

std::vector<PROCESSENTRY32W> ChildrenOf(DWORD parentId)
{
    std::vector<PROCESSENTRY32W> children;
    HANDLE hSnapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = { sizeof(entry) };
    for (BOOL more = ::Process32FirstW(hSnapshot, &entry); more; more = ::Process32NextW(hSnapshot, &entry))
        if (entry.th32ParentProcessID == parentId)
            children.push_back(entry);
    ::CloseHandle(hSnapshot);
    return children;
}

// Where the benchmark runs: started on its own, as a player starts it, or in a
// job of its starter's, as a test runner, a scheduler or a CI runner starts
// it; such a job may let the processes in it leave it for another.
struct Starter {
    const char* name;
    bool inJob;
    DWORD jobLimits;
};

void PrintTo(const Starter& starter, std::ostream* os) { *os << starter.name; }

// The benchmark and whatever it started, each ended when the test is done,
// so that nothing of a failed run stays for the next test.
class EndedBenchmark : public testing::TestWithParam<Starter> {
protected:
    ~EndedBenchmark() override
    {
        for (HANDLE h : { m_helper, m_benchmark }) {
            if (h == nullptr)
                continue;
            ::TerminateProcess(h, 1);
            ::WaitForSingleObject(h, 5000);
            ::CloseHandle(h);
        }
        for (const PROCESSENTRY32W& child : ChildrenOf(m_benchmarkId))
            if (HANDLE h = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, child.th32ProcessID)) {
                ::TerminateProcess(h, 1);
                ::WaitForSingleObject(h, 5000);
                ::CloseHandle(h);
            }
        if (m_job != nullptr)
            ::CloseHandle(m_job);
    }

    // Starts the benchmark as the starter does, in its job from the first
    // instruction on.
    bool StartBenchmark(const Starter& starter, const wchar_t* arguments)
    {
        if (starter.inJob) {
            m_job = ::CreateJobObjectW(nullptr, nullptr);
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
            limits.BasicLimitInformation.LimitFlags = starter.jobLimits;
            if (m_job == nullptr
                || !::SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
                return false;
        }
        std::wstring path = ExeDirectory() + L"\\quorvel_bench.exe";
        std::wstring commandLine = L"\"" + path + L"\" " + arguments;
        STARTUPINFOW si = { sizeof(si) };
        PROCESS_INFORMATION pi;
        if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                              ExeDirectory().c_str(), &si, &pi))
            return false;
        m_benchmark = pi.hProcess;
        m_benchmarkId = pi.dwProcessId;
        bool started = (m_job == nullptr || ::AssignProcessToJobObject(m_job, pi.hProcess))
            && ::ResumeThread(pi.hThread) != DWORD(-1);
        ::CloseHandle(pi.hThread);
        return started;
    }

    HANDLE m_job = nullptr, m_benchmark = nullptr, m_helper = nullptr;
    DWORD m_benchmarkId = 0;
};

// In the middle of a hook-cost turn, while the benchmark's second process
// holds its pass-through hook: once the benchmark is gone, so is that process,
// and with its threads the hook, which belongs to the thread that set it.
TEST_P(EndedBenchmark, LeavesNoPassThroughHookBehind)
{
    ASSERT_TRUE(StartBenchmark(GetParam(), L"1 no-x quick only=normal"));
    DWORD helperId = 0;
    WaitUntil(
        [&] {
            for (const PROCESSENTRY32W& child : ChildrenOf(m_benchmarkId))
                if (_wcsicmp(child.szExeFile, L"quorvel_bench.exe") == 0)
                    helperId = child.th32ProcessID;
            return helperId != 0 || ::WaitForSingleObject(m_benchmark, 0) == WAIT_OBJECT_0;
        },
        90000);
    ASSERT_NE(helperId, 0u) << "the benchmark started no pass-through hook";
    m_helper = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, helperId);
    ASSERT_NE(m_helper, nullptr);
    // Its hook is in once it waits for messages.
    ::WaitForInputIdle(m_helper, 10000);
    ASSERT_EQ(ThreadsOf(helperId).empty(), false);

    ASSERT_TRUE(::TerminateProcess(m_benchmark, 1));
    ASSERT_EQ(::WaitForSingleObject(m_benchmark, 10000), WAIT_OBJECT_0);

    EXPECT_EQ(::WaitForSingleObject(m_helper, 10000), WAIT_OBJECT_0)
        << "the pass-through hook's process outlived the benchmark";
    EXPECT_TRUE(ThreadsOf(helperId).empty()) << "a thread of the pass-through hook's process is still there";
}

INSTANTIATE_TEST_SUITE_P(
    Starters, EndedBenchmark,
    testing::Values(Starter{ "OnItsOwn", false, 0 }, Starter{ "InItsStartersJob", true, 0 },
                    Starter{ "InAJobThatLetsItsProcessesBreakAway", true, JOB_OBJECT_LIMIT_BREAKAWAY_OK }),
    [](const testing::TestParamInfo<Starter>& info) { return std::string(info.param.name); });

}  // namespace
