// The benchmark ended from outside, as Task Manager's End task ends a process:
// what it started for its own measuring ends with it.
#include <gtest/gtest.h>

#include <wchar.h>

#include <vector>

#include "../../harness/harness.h"

#include <tlhelp32.h>

using namespace e2e;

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

// The benchmark and whatever it started, each ended when the test is done,
// so that nothing of a failed run stays for the next test.
class EndedBenchmark : public testing::Test {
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
    }

    HANDLE m_benchmark = nullptr, m_helper = nullptr;
    DWORD m_benchmarkId = 0;
};

// In the middle of a hook-cost turn, while the benchmark's second process
// holds its pass-through hook: once the benchmark is gone, so is that process,
// and with its threads the hook, which belongs to the thread that set it.
TEST_F(EndedBenchmark, LeavesNoPassThroughHookBehind)
{
    m_benchmark = StartBesideUs(L"quorvel_bench.exe", L"1 no-x quick only=normal");
    ASSERT_NE(m_benchmark, nullptr);
    m_benchmarkId = ::GetProcessId(m_benchmark);
    DWORD helperId = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const PROCESSENTRY32W& child : ChildrenOf(m_benchmarkId))
                if (_wcsicmp(child.szExeFile, L"quorvel_bench.exe") == 0)
                    helperId = child.th32ProcessID;
            return helperId != 0;
        },
        90000))
        << "the benchmark started no pass-through hook";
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

}  // namespace
