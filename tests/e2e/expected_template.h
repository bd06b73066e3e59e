// Comparing a dialog template read from the exe with the layout it must have.
#pragma once

#include <gtest/gtest.h>

#include "../../harness/harness.h"

namespace harness {

struct ExpectedControl {
    int id;
    const wchar_t* kind;  // the predefined class: #128 button, #129 edit, #130 static
    const wchar_t* text;  // null: any text but none
    short x, y, cx, cy;
    DWORD style;
};

struct ExpectedDialog {
    DWORD style;
    DWORD exStyle;
    short cx, cy;
    const wchar_t* title;
    const ExpectedControl* controls;
    size_t count;
};

// Every dialog of the program is at (0, 0), without menu or class of its own,
// in 9-point "MS Shell Dlg" of weight 0, upright, character set 1.
inline void ExpectTemplate(const DialogTemplate& d, const ExpectedDialog& want)
{
    EXPECT_EQ(d.style, want.style);
    EXPECT_EQ(d.exStyle, want.exStyle);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, want.cx);
    EXPECT_EQ(d.cy, want.cy);
    EXPECT_EQ(d.menu, L"");
    EXPECT_EQ(d.windowClass, L"");
    EXPECT_EQ(d.title, want.title);
    EXPECT_EQ(d.typeface, L"MS Shell Dlg");
    EXPECT_EQ(d.pointSize, 9);
    EXPECT_EQ(d.weight, 0);
    EXPECT_EQ(d.italic, 0);
    EXPECT_EQ(d.charset, 1);
    ASSERT_EQ(d.items.size(), want.count);
    for (size_t i = 0; i < d.items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "control #" << i + 1);
        const TemplateItem& item = d.items[i];
        const ExpectedControl& control = want.controls[i];
        EXPECT_EQ(item.id, control.id);
        EXPECT_EQ(item.windowClass, control.kind);
        if (control.text != nullptr) {
            EXPECT_EQ(item.title, control.text);
        } else {
            EXPECT_FALSE(item.title.empty());
        }
        EXPECT_EQ(item.x, control.x);
        EXPECT_EQ(item.y, control.y);
        EXPECT_EQ(item.cx, control.cx);
        EXPECT_EQ(item.cy, control.cy);
        EXPECT_EQ(item.style, control.style);
        EXPECT_EQ(item.exStyle, 0u);
    }
}

}  // namespace harness
