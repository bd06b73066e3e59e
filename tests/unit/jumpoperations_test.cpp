// The jump's operations that the dialog hands the hook, with no dialog
// published.
#include <gtest/gtest.h>

#include "../../press/sequence.h"
#include "../../ui/quorveldlg.h"

// The hook's thread runs the sequence with whatever dialog is published, and
// none is while the dialog is being made or after it has gone: a release then
// must neither crash nor press.
TEST(SequenceWithoutADialog, ASecondReleasePressesNothingAndChangesNothing)
{
    ASSERT_EQ(g_pMainDlg, nullptr);
    g_nStep = 2;
    g_ptFirst = { 10, 20 };
    g_ptSecond = { -99, -99 };
    HandleMiddleButtonUp(POINT{ 70, 100 }, CQuorvelDlg::JumpOperations());
    EXPECT_EQ(g_nStep, 2);
    EXPECT_EQ(g_ptSecond.x, -99);
    EXPECT_EQ(g_ptSecond.y, -99);
}
