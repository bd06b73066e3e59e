// The About box, reached through the main window's system menu.
#include <gtest/gtest.h>

#include "expected_template.h"
#include "../../harness/harness.h"
#include "holdjudge.h"

using namespace harness;

namespace {

const ExpectedControl kAboutControls[] = {
    { -1, L"#130", L"#128", 14, 14, 21, 20, 0x50000003 },
    { -1, L"#130", L"Quorvel，1.0 版", 42, 14, 114, 8, 0x50020080 },
    { -1, L"#130", nullptr, 42, 26, 114, 8, 0x50020000 },
    { 1, L"#128", L"确定", 113, 41, 50, 14, 0x50030001 },
};

HWND WaitForAbout(const Program& program)
{
    HWND about = nullptr;
    WaitUntil([&] { return (about = FindProcessWindow(program.ProcessId(), kAboutCaption)) != nullptr; }, 5000);
    return about;
}

}  // namespace

TEST(AboutTemplate, IsStoredInTheExeAsLaidOut)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    DialogTemplate d;
    ASSERT_TRUE(exe.ReadDialog(100, 0x0804, &d));
    ExpectTemplate(d, { 0x80C800C8, 0, 170, 62, L"关于 Quorvel", kAboutControls, std::size(kAboutControls) });
}

TEST(AboutMenuText, IsString101InChinese)
{
    ExeResources exe(QuorvelPath());
    ASSERT_TRUE(exe.Loaded());
    // Strings are stored sixteen to a block: string 101 is entry 5 of block 7.
    std::vector<BYTE> block = exe.Find(RT_STRING, MAKEINTRESOURCEW(101 / 16 + 1), 0x0804);
    ASSERT_FALSE(block.empty());
    const WORD* p = reinterpret_cast<const WORD*>(block.data());
    for (int i = 0; i < 101 % 16; ++i)
        p += 1 + *p;
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(p + 1), *p), L"关于 Quorvel(&A)...");
}

TEST(AboutBox, OpensOwnedByTheMainDialogWithItsTexts)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, 0x0010, 0);
    HWND about = WaitForAbout(program);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(::GetWindow(about, GW_OWNER), program.Dialog());
    EXPECT_FALSE(::IsWindowEnabled(program.Dialog()));
    EXPECT_TRUE(::IsWindowEnabled(about));

    std::vector<HWND> children = ChildWindows(about);
    ASSERT_EQ(children.size(), std::size(kAboutControls));
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(children[0], GWL_STYLE)), 0x50000003u);
    EXPECT_NE(::SendMessageW(children[0], STM_GETICON, 0, 0), 0);
    EXPECT_EQ(WindowText(children[1]), L"Quorvel，1.0 版");
    EXPECT_FALSE(WindowText(children[2]).empty());
    EXPECT_EQ(WindowText(children[3]), L"确定");
    EXPECT_EQ(::GetDlgCtrlID(children[3]), IDOK);
}

TEST(AboutBox, AnySystemCommandOfItsGroupOpensIt)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, 0x0013, 0);
    EXPECT_NE(WaitForAbout(program), nullptr);
}

TEST(AboutBox, IsTheLastEntryOfTheSystemMenuWithAccessKeyA)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    HWND dialog = program.Dialog();
    ::SetForegroundWindow(dialog);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == dialog; }, 5000));
    // Alt+Space opens the system menu; A chooses the entry.
    INPUT keys[4] = {};
    for (INPUT& k : keys)
        k.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_MENU;
    keys[1].ki.wVk = VK_SPACE;
    keys[2].ki.wVk = VK_SPACE;
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_MENU;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(4, keys, sizeof(INPUT));
    ::Sleep(300);
    PressKey('A');
    HWND about = WaitForAbout(program);
    ASSERT_NE(about, nullptr);
    ::PostMessageW(about, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return FindProcessWindow(program.ProcessId(), kAboutCaption) == nullptr; }, 5000));

    // The same entry is the menu's last: End then Enter picks it too.
    ::SendInput(4, keys, sizeof(INPUT));
    ::Sleep(300);
    PressKey(VK_END);
    PressKey(VK_RETURN);
    EXPECT_NE(WaitForAbout(program), nullptr);
}

TEST(AboutBox, JumpsGoOnWhileItIsShown)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, 0x0010, 0);
    ASSERT_NE(WaitForAbout(program), nullptr);
    HoldJudge judge(750);
    GameWindow game;
    PressWitness witness;
    Jump jump;
    ASSERT_TRUE(MakeJump(program, game, Source::SendInput, { 600, 100 }, { 600, 400 }, &jump, 5000));
    EXPECT_TRUE(judge.Hold(jump, witness, 750));
    EXPECT_TRUE(program.WaitForStatus(kFirstPointStatus));
}

enum class AboutEnding { OkButton, Enter, Escape, CloseBox };

class AboutBoxEnds : public testing::TestWithParam<AboutEnding> {};

TEST_P(AboutBoxEnds, AndTheMainDialogGoesOnAsItWas)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    MiddleClick(Source::SendInput, { 1000, 800 });
    ASSERT_TRUE(program.WaitForStatus(kSecondPointStatus));
    ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, 0x0010, 0);
    HWND about = WaitForAbout(program);
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == about; }, 5000));
    switch (GetParam()) {
    case AboutEnding::OkButton:
        LeftClick(CenterOf(::GetDlgItem(about, IDOK)));
        break;
    case AboutEnding::Enter:
        PressKey(VK_RETURN);
        break;
    case AboutEnding::Escape:
        PressKey(VK_ESCAPE);
        break;
    case AboutEnding::CloseBox:
        ASSERT_TRUE(ClickCloseBox(about));
        break;
    }
    ASSERT_TRUE(WaitUntil([&] { return FindProcessWindow(program.ProcessId(), kAboutCaption) == nullptr; }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(program.Dialog()) != FALSE; }, 2000));
    EXPECT_EQ(program.Status(), kSecondPointStatus);
    EXPECT_EQ(program.Text(1004), L"2.50");
    EXPECT_FALSE(program.WaitForExit(200));
}

INSTANTIATE_TEST_SUITE_P(Each, AboutBoxEnds,
                         testing::Values(AboutEnding::OkButton, AboutEnding::Enter, AboutEnding::Escape,
                                         AboutEnding::CloseBox),
                         [](const testing::TestParamInfo<AboutEnding>& info) {
                             switch (info.param) {
                             case AboutEnding::OkButton: return "OkButton";
                             case AboutEnding::Enter: return "Enter";
                             case AboutEnding::Escape: return "Escape";
                             default: return "CloseBox";
                             }
                         });

namespace {

// The close reaches the box as a command posted to it, as its OK button or
// Escape would send it.
enum class PostedClose { Ok, Cancel };

class AboutBoxClosed : public testing::TestWithParam<PostedClose> {};

}  // namespace

// The box goes with its close: once the dialog's thread has handled the close
// and answers what is sent to it next, the box is gone, not only hidden. The
// waits are guards against a hang.
TEST_P(AboutBoxClosed, IsGoneOnceTheDialogsThreadHasHandledItsClose)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    for (int i = 0; i < 6; ++i) {
        ::PostMessageW(program.Dialog(), WM_SYSCOMMAND, 0x0010, 0);
        HWND about = WaitForAbout(program);
        ASSERT_NE(about, nullptr);
        // In front, as the user closes it.
        ASSERT_TRUE(WaitUntil([&] { return ::GetForegroundWindow() == about; }, 5000));
        LONGLONG startedUs = NowUs();
        ::PostMessageW(about, WM_COMMAND, GetParam() == PostedClose::Ok ? IDOK : IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil([&] { return ::IsWindowEnabled(program.Dialog()) != FALSE; }, 10000));
        DWORD_PTR answer = 0;
        ASSERT_TRUE(::SendMessageTimeoutW(program.Dialog(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer));
        bool gone = !::IsWindow(about);
        LONGLONG answeredUs = NowUs() - startedUs;
        bool goneLater = WaitUntil([&] { return !::IsWindow(about); }, 10000);
        std::cout << "try " << i << ": answered after " << answeredUs / 1000 << " ms, the box "
                  << (gone ? "gone" : "still there") << ", gone after " << (NowUs() - startedUs) / 1000 << " ms\n";
        EXPECT_TRUE(gone) << "the box outlived its close, by " << (NowUs() - startedUs - answeredUs) / 1000 << " ms";
        ASSERT_TRUE(goneLater);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, AboutBoxClosed, testing::Values(PostedClose::Ok, PostedClose::Cancel),
                         [](const testing::TestParamInfo<PostedClose>& info) {
                             return info.param == PostedClose::Ok ? "Ok" : "Cancel";
                         });
