// The start-up's failure path: the real program, built without its dialog
// templates, cannot create its main dialog; it says so to the debugger and
// ends as after a normal close.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../harness/harness.h"

using namespace harness;

namespace {

const DWORD kWidePrintException = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C

struct DebugRun {
    bool started = false;
    bool exited = false;
    DWORD exitCode = 0;
    std::vector<std::wstring> messages;
};

std::wstring ReadRemote(HANDLE process, const void* address, size_t bytes)
{
    std::string raw(bytes, '\0');
    SIZE_T read = 0;
    ::ReadProcessMemory(process, address, &raw[0], bytes, &read);
    raw.resize(read);
    return std::wstring(reinterpret_cast<const wchar_t*>(raw.data()), raw.size() / sizeof(wchar_t));
}

// Runs the program as its debugger and collects what it writes to the debugger.
DebugRun RunUnderDebugger(const std::wstring& path, DWORD timeoutMs)
{
    DebugRun run;
    std::wstring commandLine = L"\"" + path + L"\"";
    STARTUPINFOW si = { sizeof(si) };
    PROCESS_INFORMATION pi;
    if (!::CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE,
                          DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &si, &pi))
        return run;
    run.started = true;
    DWORD start = ::GetTickCount();
    while (!run.exited && ::GetTickCount() - start < timeoutMs) {
        DEBUG_EVENT event;
        if (!::WaitForDebugEvent(&event, 500))
            continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            if (info.fUnicode) {
                run.messages.push_back(ReadRemote(pi.hProcess, info.lpDebugStringData, info.nDebugStringLength * 2));
            } else {
                // Where the system passes the text on narrow, it is in the program's
                // code page; these tests run the program in a Chinese locale.
                std::wstring bytes = ReadRemote(pi.hProcess, info.lpDebugStringData, info.nDebugStringLength);
                std::string narrow(reinterpret_cast<const char*>(bytes.data()), bytes.size() * 2);
                narrow.resize(info.nDebugStringLength);
                int n = ::MultiByteToWideChar(936, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
                std::wstring wide(n, L'\0');
                ::MultiByteToWideChar(936, 0, narrow.data(), static_cast<int>(narrow.size()), &wide[0], n);
                run.messages.push_back(wide);
            }
            break;
        }
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            if (record.ExceptionCode == kWidePrintException && record.NumberParameters >= 2) {
                run.messages.push_back(ReadRemote(pi.hProcess, reinterpret_cast<const void*>(record.ExceptionInformation[1]),
                                                  record.ExceptionInformation[0] * sizeof(wchar_t)));
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                status = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case EXIT_PROCESS_DEBUG_EVENT:
            run.exited = true;
            run.exitCode = event.u.ExitProcess.dwExitCode;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            ::CloseHandle(event.u.LoadDll.hFile);
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    if (!run.exited)
        ::TerminateProcess(pi.hProcess, 99);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return run;
}

std::wstring WithoutTrailingZeros(std::wstring s)
{
    while (!s.empty() && s.back() == L'\0')
        s.pop_back();
    return s;
}

}  // namespace

TEST(StartUp, WhenTheMainDialogCannotBeCreatedItWarnsTheDebuggerAndEnds)
{
    DebugRun run = RunUnderDebugger(ExeDirectory() + L"\\QuorvelWithoutTemplates.exe", 30000);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::wstring> warnings;
    for (const std::wstring& m : run.messages)
        if (m.rfind(L"警告", 0) == 0)
            warnings.push_back(WithoutTrailingZeros(m));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], L"警告: 对话框创建失败，应用程序将意外终止。\n");
    EXPECT_EQ(warnings[1], L"警告: 如果您在对话框上使用 MFC 控件，则无法 #define _AFX_NO_MFC_CONTROLS_IN_DIALOGS。\n");
}
