// The opening dialogue: the three one-key questions, the help pager over ZELMO.HLP, the level
// page and the report of a missing help file.
#include "bridge/dialogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/trap.h"
#include "tests/fixture.h"

namespace {

using console::Key;
using console::Screen;
using console::Special;
using testing_support::kAlert;
using testing_support::kNormal;
using testing_support::line;
using testing_support::TestGame;
using testing_support::text;

// These tests call the dialogue directly and not through the driver, so SetUp fills the start-up
// tables and prepares the screen itself.
struct DialogueTest : ::testing::Test {
  TestGame t;
  void SetUp() override {
    model::fillStartUpTables(t.g.s);
    t.con.colorNormal();
    t.con.clearScreen();
  }
  // Gives the screen as it stood at the nth wait for a key, counted from 0; recordWaits must be on
  // before the dialogue runs. The expectation only records a failure and goes on, so at() is used
  // to throw on a bad index.
  const Screen& wait(std::size_t n) {
    EXPECT_GT(t.term.waits().size(), n);
    return t.term.waits().at(n);
  }
};

// The defaults differ by question. Only y or Y asks for instructions, while only n or N declines
// the screens, so Enter, Escape and an arrow mean no to the first and yes to the second. A level
// from 0 to 4 gives a galaxy of level + 4, a key that is no digit counts as 0, and the digits 5
// and 9 are refused and asked again.
TEST_F(DialogueTest, AnswersSetTheOptionsOfTheGame) {
  const Key arrow = Key::special_key(Special::kLeft);
  const auto key = [](char c) { return Key::character(static_cast<unsigned char>(c)); };
  struct Case {
    std::vector<Key> keys;
    const char* wantsHelp;
    const char* shieldsMode;
    float galaxySize;
  } cases[] = {
      {{key('n'), key('n'), key('3')}, "", "", 7},
      {{key('N'), key('Y'), key('0')}, "", "Y", 4},
      {{key('\r'), key('\x1b'), key('4')}, "", "Y", 8},
      {{key('\x1b'), key('N'), key('x')}, "", "", 4},
      {{arrow, arrow, arrow}, "", "Y", 4},
      // An empty help file shows nothing and does not pause.
      {{key('Y'), key('n'), key('1')}, "Y", "", 5},
      {{key('y'), key('\r'), key('9'), key('5'), key('2')}, "Y", "Y", 6},
  };
  for (const Case& c : cases) {
    // A new game for each case keeps the answers of one from showing up in the next.
    TestGame game;
    model::fillStartUpTables(game.g.s);
    game.dir.write("ZELMO.HLP", "");
    for (const Key& k : c.keys) game.term.press(k);
    bridge::askOptions(game.g);
    SCOPED_TRACE(c.galaxySize);
    EXPECT_EQ(game.g.s.wantsHelp, c.wantsHelp);
    EXPECT_EQ(game.g.s.shieldsMode, c.shieldsMode);
    EXPECT_EQ(game.g.s.galaxySize, c.galaxySize);
    // No key may be left: the refused digits were each read by a repeated question, and the empty
    // help file took none.
    EXPECT_EQ(game.term.keysLeft(), 0u);
  }
}

TEST_F(DialogueTest, KeysAreEchoedAndARefusedLevelAsksAgainRightAfter) {
  t.term.type("nY7x");
  bridge::askOptions(t.g);
  const Screen& s = t.con.screen();
  EXPECT_EQ(text(s, 1, 1, 2), "  ");
  EXPECT_EQ(line(s, 2), " Do you wish to receive instructions (Y or N) n");
  EXPECT_EQ(line(s, 4), " Do you wish to play with deflector screens (Y or N) Y");
  // The refused 7 is not echoed; the repeated question does not fit behind the first one.
  EXPECT_EQ(line(s, 6), " What level of difficulty would you prefer");
  // The echo shows the level taken, not the key: "x" appears as 0, while keyText below still holds
  // the "x". The question is 42 characters with its leading blank, so two of them would need 84 of
  // the 80 columns.
  EXPECT_EQ(line(s, 7), " What level of difficulty would you prefer  0");
  EXPECT_EQ(t.con.row(), 8);
  EXPECT_EQ(t.con.column(), 1);
  EXPECT_EQ(t.g.s.keyText, "x");
  EXPECT_EQ(t.g.s.galaxySize, 4.0f);
}

TEST_F(DialogueTest, TheHelpPagerShowsTextLinesAndStopsAtPageBreaks) {
  // A line that starts with a period is not shown, and it breaks the page only if it starts with
  // .CONT in capitals; whatever follows those letters does not matter. The carriage return in one
  // line checks that both kinds of line ending are accepted.
  t.dir.write("ZELMO.HLP",
              ".This comment is not shown\n"
              "First page\n"
              "\n"
              ".cont is a comment too\n"
              ".CON as well\n"
              "\tTabbed\n"
              ".CONT\n"
              "Second page\r\n"
              ".CONTINUE makes a break as well\n");
  t.term.recordWaits(true);
  // The five keys match five waits: 0 is the instructions question, 1 and 2 the pauses after the
  // two pages, 3 the screens question and 4 the level question.
  t.term.type("y  n2");
  bridge::askOptions(t.g);
  EXPECT_EQ(t.term.keysLeft(), 0u);
  ASSERT_EQ(t.term.waits().size(), 5u);

  const Screen& first = wait(1);
  // Text lines are indented by one blank. The tab therefore starts at column 2 and still ends at
  // the stop in column 9, so "Tabbed" has eight blanks before it and not nine. A blank row
  // separates the text from the pause line.
  EXPECT_EQ(line(first, 1), " First page");
  EXPECT_EQ(text(first, 2, 1, 2), "  ");
  EXPECT_EQ(line(first, 3), "        Tabbed");  // the tab runs to column 9
  EXPECT_EQ(line(first, 5), " Hit Anything to Continue");
  // The blank before the pause text takes the alert colours as well.
  EXPECT_EQ(first.at(5, 1).attr, kAlert);
  EXPECT_EQ(first.at(5, 2).attr, kAlert);
  EXPECT_EQ(line(first, 6), "");

  const Screen& second = wait(2);
  EXPECT_EQ(line(second, 1), " Second page");
  EXPECT_EQ(line(second, 3), " Hit Anything to Continue");

  // Each page break clears the screen; the screens question follows on a fresh one.
  EXPECT_EQ(line(wait(3), 2), " Do you wish to play with deflector screens (Y or N)");

  // The explanation of the levels appears because instructions were asked for; after a no, the
  // question comes alone, as in the echo test above. Only the question on row 14 has the one-blank
  // indent.
  const char* levelPage[] = {
      "Level of difficulty:",
      "",
      "     In a standard version of Nebulark, the galaxy is",
      "divided into 8 by 8 quadrants.  In Zelmo, the player has",
      "the option of choosing the size of the galaxy.",
      "",
      "     Level of difficulty",
      "            0                a 4 by 4 quadrant galaxy.",
      "            1                a 5 by 5 quadrant galaxy.",
      "            2                a 6 by 6 quadrant galaxy.",
      "            3                a 7 by 7 quadrant galaxy.",
      "            4                a 8 by 8 quadrant galaxy.",
      "",
      " What level of difficulty would you prefer",
  };
  for (int r = 1; r <= 14; ++r) EXPECT_EQ(line(wait(4), r), levelPage[r - 1]) << "row " << r;
  EXPECT_EQ(line(t.con.screen(), 14), " What level of difficulty would you prefer  2");
  EXPECT_EQ(t.con.attribute(), kNormal);
  EXPECT_EQ(t.g.s.wantsHelp, "Y");
  EXPECT_EQ(t.g.s.shieldsMode, "");
  EXPECT_EQ(t.g.s.galaxySize, 6.0f);
}

TEST_F(DialogueTest, TextWithoutPageBreaksScrollsByUntilAFinalBreak) {
  std::string help;
  for (int i = 1; i <= 30; ++i) help += "line " + std::to_string(i) + "\n";
  t.dir.write("ZELMO.HLP", help + ".CONT\n");
  t.term.recordWaits(true);
  t.term.type("y n0");
  bridge::askOptions(t.g);
  ASSERT_EQ(t.term.waits().size(), 4u);
  const Screen& page = wait(1);
  EXPECT_EQ(line(page, 22), " line 30");
  EXPECT_EQ(line(page, 24), " Hit Anything to Continue");
  EXPECT_EQ(line(wait(2), 2), " Do you wish to play with deflector screens (Y or N)");
}

// The report stays on the screen until a key; then, in the first game of a run (no level yet),
// the questions come as usual, the level page included. A later game keeps the last game's
// answers instead (Driver.AMissingHelpFileInALaterGameKeepsTheLastGamesScreensAndLevel).
TEST_F(DialogueTest, AHelpFileThatCannotBeReadIsReportedUntilAKey) {
  struct Case {
    bool directory;  // a directory in the help file's place opens, but cannot be read
    const char* report;
  } cases[] = {
      {false, "** File not Found, ERR# 53"},
      {true, "** Disk Error, ERR# 75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    TestGame game;
    model::fillStartUpTables(game.g.s);
    // In the other case the new game's directory holds no help file at all, so opening it fails;
    // here the failure comes later, on reading.
    if (c.directory) std::filesystem::create_directory(game.dir.path() / "ZELMO.HLP");
    game.con.colorNormal();
    game.con.clearScreen();
    game.term.recordWaits(true);
    // The blank after "y" answers the pause under the report; "n" and "2" answer the two questions
    // that still follow.
    game.term.type("y n2");
    // The dialogue runs under recovery::call here, unlike in the tests above, because a failure
    // has to end as a report on the screen and not as an exception in the test.
    recovery::call(game.g, bridge::askOptions);
    EXPECT_EQ(game.term.keysLeft(), 0u);
    ASSERT_EQ(game.term.waits().size(), 4u);
    const Screen& held = game.term.waits()[1];
    EXPECT_EQ(line(held, 1), c.report);
    EXPECT_EQ(held.at(1, 1).attr, kAlert);
    EXPECT_EQ(line(held, 3), " Hit Anything to Continue");
    EXPECT_EQ(line(game.term.waits()[2], 2),
              " Do you wish to play with deflector screens (Y or N)");
    // The yes to instructions was stored before the file failed and is kept, so the level page is
    // shown although no help text was.
    EXPECT_EQ(line(game.term.waits()[3], 1), "Level of difficulty:");
    EXPECT_EQ(game.g.s.wantsHelp, "Y");
    EXPECT_EQ(game.g.s.shieldsMode, "");
    EXPECT_EQ(game.g.s.galaxySize, 6.0f);
  }
}

}  // namespace
