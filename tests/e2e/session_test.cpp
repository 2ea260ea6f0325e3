// A session in a real terminal from start to end: the first page, every way out (the last
// question, Ctrl-C, signals, the terminal closing) with the terminal's settings restored and no
// process left, suspending with Ctrl-Z, and a wait for a key that costs no processor time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

using namespace e2e;

class Session : public PaneTest {};

// The row that holds the text, or 0.
int rowOf(const Capture& c, std::string_view text) {
  for (int r = 1; r <= c.rows(); ++r) {
    if (c.row(r).find(text) != std::string::npos) return r;
  }
  return 0;
}

TEST_F(Session, WelcomeTextIsLightGreyOnBlueAndTheCursorHidden) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const Capture c = pane.capture();
  EXPECT_EQ(c.row(1).substr(0, kWelcome.size()), kWelcome);
  EXPECT_EQ(c.row(3).substr(0, 63),
            "     Zelmo is a modified version of the standard Nebulark game.");
  for (auto [r, col] : {std::pair{1, 6}, {1, 1}, {3, 40}, {12, 40}, {24, 80}}) {
    SCOPED_TRACE(testing::Message() << "row " << r << ", column " << col);
    EXPECT_EQ(c.cell(r, col).fg, kSgrWhite);
    EXPECT_EQ(c.cell(r, col).bg, kSgrBlue);
    EXPECT_FALSE(c.cell(r, col).bold);
  }
  // Row 25 is never written: it keeps the black of a fresh screen.
  EXPECT_EQ(c.cell(25, 1).bg, kSgrBlack);
  EXPECT_EQ(pane.format("#{cursor_flag}"), "0");
}

TEST_F(Session, TheLastQuestionEndsItWithTheTerminalRestoredAndTheLastPageShown) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  EXPECT_EQ(playToEnd(pane), 0);
  EXPECT_TRUE(waitGone(pid));
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  const std::string last = "     Do you wish to play again (Y or N) n";
  // The last page, printed as the game ends, may reach the pane a little after the exit.
  pane.waitUntil([&](const Capture& now) {
    const int r = rowOf(now, last);
    return r != 0 && now.cell(r, 6).bg == kSgrBlack;
  });
  const Capture c = pane.capture();
  const int row = rowOf(c, last);
  ASSERT_NE(row, 0) << c.text();
  EXPECT_EQ(c.cell(row, 6).glyph, "D");
  EXPECT_EQ(c.cell(row, 6).fg, kSgrWhite);
  EXPECT_EQ(c.cell(row, 6).bg, kSgrBlack);
  EXPECT_TRUE(pane.waitForFormat("#{cursor_flag}", "1"));
}

class WholeGame : public Session, public ::testing::WithParamInterface<int> {};

// A whole game, in a window of 25 rows and in one of 24, the least that shows everything.
// Curses sends only what changed, and a resize draws everything again from the game's screen:
// at every wait for a key both must show the same.
TEST_P(WholeGame, EveryPageSentBitByBitMatchesAFullRedraw) {
  const int rows = GetParam();
  Start start;
  start.rows = rows;
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  int pages = 0;
  const auto status = playToEnd(pane, 60s, [&](const Capture& sent) {
    ++pages;
    pane.resize(81, rows);
    pane.waitUntil([](const Capture& c) { return c.cols() == 81; });
    pane.resize(80, rows);
    EXPECT_TRUE(pane.waitUntil([&](const Capture& c) { return c == sent; }, 2s))
        << "page " << pages << " sent:\n"
        << sent.text() << "redrawn:\n"
        << pane.capture().text();
  });
  EXPECT_EQ(status, 0);
  EXPECT_GE(pages, 2);
}

INSTANTIATE_TEST_SUITE_P(Windows, WholeGame, ::testing::Values(25, 24),
                         [](const auto& param) { return "Rows" + std::to_string(param.param); });

TEST_F(Session, CtrlCEndsItAtOnceLeavingTheTerminalAsItWas) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  pane.press("C-c");
  EXPECT_EQ(pane.waitForExit(), 130);
  EXPECT_TRUE(waitGone(pid));
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  EXPECT_TRUE(pane.waitForFormat("#{cursor_flag}", "1"));
  // Like the break key of old, it leaves the page where it was.
  EXPECT_EQ(pane.capture().row(1).substr(0, kWelcome.size()), kWelcome);
}

class EndingSignal : public Session, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignal, EndsItCleanly) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  kill(pid, GetParam());
  EXPECT_EQ(pane.waitForExit(), 128 + GetParam());
  EXPECT_TRUE(waitGone(pid));
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT),
                         [](const auto& param) { return std::string(sigabbrev_np(param.param)); });

class ClosingTheTerminal : public Session, public ::testing::WithParamInterface<bool> {};

// Closing the window hangs the terminal up; with the hang-up signal ignored (nohup) the game
// still sees the end of its input, and neither way leaves it running.
TEST_P(ClosingTheTerminal, EndsTheGame) {
  Start start;
  start.ignoreHangUp = GetParam();
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  pane.close();
  EXPECT_TRUE(waitGone(pid, 5s));
}

INSTANTIATE_TEST_SUITE_P(HangUp, ClosingTheTerminal, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Ignored" : "Signalled"; });

TEST_F(Session, CtrlZSuspendsAndTheResumedScreenIsExactlyAsItWas) {
  Start start;
  start.jobControl = true;
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  const Capture before = pane.capture();
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  pane.press("C-z");
  ASSERT_TRUE(pane.waitForText("Stopped")) << pane.capture().text();
  EXPECT_TRUE(stopped(pid));
  EXPECT_FALSE(pane.capture().contains(kWelcome));
  pane.type("fg");
  pane.press("Enter");
  EXPECT_TRUE(pane.waitUntil([&](const Capture& c) { return c == before; }))
      << pane.capture().text();
  EXPECT_EQ(playToEnd(pane), 0);
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
}

// The one line names the terminal type; without TERM it says that TERM is not set and what to
// set it to.
TEST_F(Session, ATerminalThatCannotShowTheGameIsRefusedInOneLine) {
  struct Refused {
    const char* env;
    const char* said;
  };
  for (const Refused r : {Refused{"TERM=dumb", "'dumb'"},
                          Refused{"TERM=no-such-terminal", "'no-such-terminal'"},
                          Refused{"TERM", "zelmo: TERM is not set; set it to the terminal's type, "
                                          "e.g. TERM=xterm-256color"}}) {
    SCOPED_TRACE(r.env);
    Start start;
    start.env = {r.env};
    Pane pane(start);
    EXPECT_EQ(pane.waitForExit(), 1);
    pane.waitForText(r.said);
    const Capture c = pane.capture();
    EXPECT_EQ(count(c, "zelmo: "), 1) << c.text();
    EXPECT_TRUE(c.contains(r.said)) << c.text();
    EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  }
}

TEST_F(Session, WaitingForAKeyCostsNoProcessorTime) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  // Under 1 % of one core over five seconds.
  const std::optional<double> share = coreShareOver(pid, 5s);
  ASSERT_TRUE(share);
  EXPECT_LT(*share, 0.01);
}

}  // namespace
