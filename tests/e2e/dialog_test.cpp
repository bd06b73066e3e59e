// The main dialog as the user sees it: its template in the exe, the live
// window built from it, and the ways it ends.
#include <gtest/gtest.h>

#include <cmath>

#include "expected_template.h"
#include "../../harness/harness.h"

using namespace harness;

namespace {

const wchar_t kInstructions[] =
    L"操作说明：鼠标中键先点击旗子底部中\n心，再点击目标点即可跳过去，跳的不\n准请调整系数";

const ExpectedControl kMainControls[] = {
    { 1000, L"#129", L"", 71, 57, 52, 14, 0x50810080 },
    { 1003, L"#128", L"设定系数", 51, 77, 50, 14, 0x50010000 },
    { -1, L"#130", L"跳跃系数:", 37, 61, 31, 8, 0x50020000 },
    { -1, L"#130", L"当前状态:", 37, 125, 31, 8, 0x50020000 },
    { -1, L"#130", L"当前系数:", 37, 108, 31, 8, 0x50020000 },
    { 1002, L"#128", L"重置操作", 53, 145, 50, 14, 0x50010000 },
    { 1004, L"#130", L"2.5", 75, 108, 21, 8, 0x50020000 },
    { 1005, L"#130", L"等待选择第一个点", 75, 125, 69, 8, 0x50020000 },
    { -1, L"#130", kInstructions, 23, 18, 137, 28, 0x50020000 },
};

const wchar_t* LiveClass(const wchar_t* kind)
{
    return wcscmp(kind, L"#128") == 0 ? L"Button" : wcscmp(kind, L"#129") == 0 ? L"Edit" : L"Static";
}

// The dialog manager draws a bordered edit box with a sunken client edge instead.
DWORD LiveStyle(HWND hWnd)
{
    DWORD style = static_cast<DWORD>(::GetWindowLongW(hWnd, GWL_STYLE));
    if (_wcsicmp(ClassName(hWnd).c_str(), L"Edit") == 0 && (::GetWindowLongW(hWnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        style |= WS_BORDER;
    return style;
}

}  // namespace

TEST(MainDialogTemplate, IsStoredInTheExeAsLaidOut)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    DialogTemplate d;
    ASSERT_TRUE(exe.ReadDialog(102, 0x0804, &d));
    ExpectTemplate(d, { 0x90C800C8, 0x00040000, 176, 193, kMainCaption, kMainControls, std::size(kMainControls) });
}

TEST(MainDialog, ShowsItsControlsAndTheStartingState)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    HWND dialog = program.Dialog();

    EXPECT_EQ(WindowText(dialog), kMainCaption);
    // The system adds WS_CLIPSIBLINGS to every top-level window.
    EXPECT_EQ(LiveStyle(dialog) & 0xFFFF0000u & ~WS_CLIPSIBLINGS, 0x90C80000u);
    EXPECT_TRUE(::GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);

    // The template's size is the client area's, in dialog units.
    RECT client;
    ::GetClientRect(dialog, &client);
    double unitX = client.right / 176.0;
    double unitY = client.bottom / 193.0;

    std::vector<HWND> children = ChildWindows(dialog);
    ASSERT_EQ(children.size(), std::size(kMainControls));
    for (size_t i = 0; i < children.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "control #" << i + 1);
        const ExpectedControl& want = kMainControls[i];
        HWND child = children[i];
        EXPECT_EQ(::GetDlgCtrlID(child), want.id);
        EXPECT_EQ(_wcsicmp(ClassName(child).c_str(), LiveClass(want.kind)), 0) << ClassName(child).c_str();
        EXPECT_EQ(LiveStyle(child), want.style);
        RECT r;
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_NEAR(r.top, want.y * unitY, 1.5);
        // A label whose text the system's font makes wider than the template
        // allows is widened to it, to the right and then to the left, never
        // narrowed: the scaling tests judge how far.
        bool widenedLabel = wcscmp(want.kind, L"#130") == 0 && r.right - r.left > want.cx * unitX + 1.5;
        if (widenedLabel) {
            EXPECT_LE(r.left, want.x * unitX + 1.5);
            EXPECT_GE(r.right, (want.x + want.cx) * unitX - 1.5);
        } else {
            EXPECT_NEAR(r.left, want.x * unitX, 1.5);
            EXPECT_NEAR(r.right - r.left, want.cx * unitX, 1.5);
        }
        EXPECT_NEAR(r.bottom - r.top, want.cy * unitY, 1.5);
    }

    EXPECT_EQ(program.Text(1004), L"2.50");
    EXPECT_EQ(program.Text(1005), kFirstPointStatus);
    EXPECT_EQ(program.Text(1000), L"");
    EXPECT_EQ(FocusOf(dialog), program.Control(1000));
}

enum class Ending { Escape, EnterInTheEditBox, CloseBox };

class MainDialogEnds : public testing::TestWithParam<Ending> {};

TEST_P(MainDialogEnds, AndSoDoesTheProgram)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    HWND dialog = program.Dialog();
    ::SetForegroundWindow(dialog);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == dialog; }, 5000));
    switch (GetParam()) {
    case Ending::Escape:
        PressKey(VK_ESCAPE);
        break;
    case Ending::EnterInTheEditBox:
        ASSERT_EQ(FocusOf(dialog), program.Control(1000));
        ::SendMessageW(program.Control(1000), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"3"));
        PressKey(VK_RETURN);
        break;
    case Ending::CloseBox:
        ASSERT_TRUE(ClickCloseBox(dialog));
        break;
    }
    ASSERT_TRUE(program.WaitForExit(10000));
    EXPECT_EQ(program.ExitCode(), 0u);
    EXPECT_EQ(FindProcessWindow(program.ProcessId(), kMainCaption), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Each, MainDialogEnds,
                         testing::Values(Ending::Escape, Ending::EnterInTheEditBox, Ending::CloseBox),
                         [](const testing::TestParamInfo<Ending>& info) {
                             switch (info.param) {
                             case Ending::Escape: return "Escape";
                             case Ending::EnterInTheEditBox: return "EnterInTheEditBox";
                             default: return "CloseBox";
                             }
                         });
