// The end of the session, as the system announces it to the program's dialog
// during a long press: a log-off, or the restart manager closing the program
// while the session goes on.
#include <gtest/gtest.h>

#include "../../harness/harness.h"

using namespace harness;

namespace {

struct EndCase {
    const char* name;
    LPARAM reason;  // WM_QUERYENDSESSION's and WM_ENDSESSION's lParam
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

const EndCase kEndCases[] = {
    { "LogOff", static_cast<LPARAM>(ENDSESSION_LOGOFF) },
    { "RestartManagerClosesIt", ENDSESSION_CLOSEAPP },
    { "ShutDown", 0 },
};

class EndOfTheSession : public testing::TestWithParam<EndCase> {};

}  // namespace

TEST_P(EndOfTheSession, LetsGoOfTheButtonAtOnceAndEnds)
{
    const EndCase& c = GetParam();
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    ASSERT_TRUE(StartLongPress(program, game));
    DWORD_PTR mayEnd = 0;
    ASSERT_TRUE(::SendMessageTimeoutW(program.Dialog(), WM_QUERYENDSESSION, 0, c.reason, SMTO_ABORTIFHUNG, 5000,
                                      &mayEnd));
    EXPECT_NE(mayEnd, 0u) << "the program held up the end of the session";
    LONGLONG sentAt = NowUs();
    ::SendMessageTimeoutW(program.Dialog(), WM_ENDSESSION, TRUE, c.reason, SMTO_ABORTIFHUNG, 5000, nullptr);
    ASSERT_TRUE(game.WaitForCount(WM_LBUTTONUP, 1, 2000)) << "the button was left down";
    EXPECT_LT(game.Events(WM_LBUTTONUP)[0].atUs - sentAt, 50000);
    EXPECT_TRUE(program.WaitForExit(5000)) << "the program went on running";
    EXPECT_FALSE(::GetAsyncKeyState(VK_LBUTTON) & 0x8000);
}

INSTANTIATE_TEST_SUITE_P(Each, EndOfTheSession, testing::ValuesIn(kEndCases),
                         [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// Another program refused, and the session goes on: so does the press.
TEST(EndOfTheSession, CalledOffLeavesThePressAndTheProgramAsTheyWere)
{
    Program program;
    ASSERT_TRUE(program.WaitForDialog());
    GameWindow game({ 400, 0, 1280, 1024 });
    ASSERT_TRUE(StartLongPress(program, game));
    ::SendMessageTimeoutW(program.Dialog(), WM_QUERYENDSESSION, 0, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_ABORTIFHUNG, 5000, nullptr);
    ::SendMessageTimeoutW(program.Dialog(), WM_ENDSESSION, FALSE, static_cast<LPARAM>(ENDSESSION_LOGOFF), SMTO_ABORTIFHUNG, 5000, nullptr);
    EXPECT_FALSE(game.WaitForCount(WM_LBUTTONUP, 1, 1000)) << "the press ended early";
    EXPECT_FALSE(program.WaitForExit(0));
    ::PostMessageW(program.Dialog(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(program.WaitForExit(5000));
    EXPECT_TRUE(game.WaitForCount(WM_LBUTTONUP, 1, 2000));
}
