// Every label of both dialogs shows its whole text at the screen's scale and
// in the locale's font: run by at_dpi at 100, 150 and 200 % in Chinese, in
// the face Wine picks and in faces with the widths of a Chinese Windows'.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "../../harness/harness.h"

using namespace harness;

namespace {

// The dialog's font as the system makes it here, on this screen: from a
// dialog of the tests' own, built from the program's template.
class TemplateFont {
public:
    explicit TemplateFont(int templateId)
    {
        m_hExe = ::LoadLibraryExW(QuorvelPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        m_hDialog = ::CreateDialogParamW(m_hExe, MAKEINTRESOURCEW(templateId), nullptr, &NoProcedure, 0);
        m_hDC = ::GetDC(nullptr);
        if (m_hDialog != nullptr)
            m_hOldFont = ::SelectObject(m_hDC, reinterpret_cast<HGDIOBJ>(::SendMessageW(m_hDialog, WM_GETFONT, 0, 0)));
    }
    ~TemplateFont()
    {
        if (m_hOldFont != nullptr)
            ::SelectObject(m_hDC, m_hOldFont);
        ::ReleaseDC(nullptr, m_hDC);
        if (m_hDialog != nullptr)
            ::DestroyWindow(m_hDialog);
        if (m_hExe != nullptr)
            ::FreeLibrary(m_hExe);
    }
    TemplateFont(const TemplateFont&) = delete;
    TemplateFont& operator=(const TemplateFont&) = delete;
    bool Made() const { return m_hOldFont != nullptr; }

    // The width of the longest line, as a label draws it.
    int Width(const std::wstring& text, bool noPrefix) const
    {
        RECT rect = {};
        ::DrawTextW(m_hDC, text.c_str(), static_cast<int>(text.size()), &rect,
                    DT_CALCRECT | DT_EXPANDTABS | (noPrefix ? DT_NOPREFIX : 0));
        return rect.right - rect.left;
    }

private:
    static INT_PTR CALLBACK NoProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

    HMODULE m_hExe = nullptr;
    HWND m_hDialog = nullptr;
    HDC m_hDC = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
};

RECT RectIn(HWND hWnd, HWND hDialog)
{
    RECT r;
    ::GetWindowRect(hWnd, &r);
    ::MapWindowPoints(nullptr, hDialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Each text label of the live dialog is as wide as its text, within the
// dialog and over no other control.
void ExpectEveryLabelWhole(HWND dialog, int templateId, size_t labels)
{
    TemplateFont font(templateId);
    ASSERT_TRUE(font.Made()) << "no dialog from template " << templateId;
    RECT client;
    ::GetClientRect(dialog, &client);
    std::vector<HWND> children = ChildWindows(dialog);
    size_t seen = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        HWND label = children[i];
        DWORD style = static_cast<DWORD>(::GetWindowLongW(label, GWL_STYLE));
        if (_wcsicmp(ClassName(label).c_str(), L"Static") != 0 || (style & SS_TYPEMASK) > SS_RIGHT)
            continue;
        ++seen;
        std::wstring text = WindowText(label);
        SCOPED_TRACE(testing::Message() << "control #" << i + 1);
        RECT inside;
        ::GetClientRect(label, &inside);
        EXPECT_LE(font.Width(text, (style & SS_NOPREFIX) != 0), inside.right) << "cut: its text is wider";
        RECT r = RectIn(label, dialog);
        EXPECT_LE(r.right, client.right) << "beyond the dialog";
        EXPECT_GE(r.left, 0) << "beyond the dialog";
        for (size_t j = 0; j < children.size(); ++j) {
            if (j != i) {
                EXPECT_FALSE(Overlap(r, RectIn(children[j], dialog))) << "over control #" << j + 1;
            }
        }
    }
    EXPECT_EQ(seen, labels);
}

class AtThisScale : public testing::Test {
protected:
    void SetUp() override
    {
        // Its own measures in physical pixels, as the program's.
        ::SetProcessDPIAware();
        const char* expected = getenv("QUORVEL_EXPECTED_DPI");
        if (expected != nullptr) {
            HDC hDC = ::GetDC(nullptr);
            int dpi = ::GetDeviceCaps(hDC, LOGPIXELSX);
            ::ReleaseDC(nullptr, hDC);
            ASSERT_EQ(dpi, atoi(expected)) << "the screen is not at the scale asked for";
        }
    }
};

}  // namespace

TEST_F(AtThisScale, EveryLabelOfTheMainDialogShowsItsWholeText)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    ExpectEveryLabelWhole(program.Dialog(), 102, 6);
}

TEST_F(AtThisScale, EveryLabelOfTheAboutBoxShowsItsWholeText)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    HWND about = program.OpenBox(Box::About);
    ASSERT_NE(about, nullptr);
    ExpectEveryLabelWhole(about, 100, 2);
}
