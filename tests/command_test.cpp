// The command prompt: refused keys, the wiping of the message area, the dispatch and
// self-destruct.
#include "bridge/command.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture.h"

namespace {

using console::Key;
using console::Special;
using testing_support::kDanger;
using testing_support::kNormal;
using testing_support::TestGame;
using testing_support::text;

const std::string kRefusal = "   Bad command, retype:" + std::string(27, ' ');

struct CommandTest : ::testing::Test {
  TestGame t;
  model::GameState& s = t.g.s;
  void SetUp() override {
    t.con.colorNormal();
    t.con.clearScreen();
    t.term.recordWaits(true);
  }
  // Fills the screen with marks, to see what a command wipes.
  void mark() {
    for (int r = 1; r <= 24; ++r) {
      t.con.moveTo(r, 1);
      t.con.putText(std::string(r == 24 ? 79 : 80, 'x'));
    }
  }
};

TEST_F(CommandTest, KeysThatAreNotDigitsAreRefused) {
  const Key keys[] = {Key::character('A'),    Key::character(' '),
                      Key::character('\r'),   Key::character('\x1b'),
                      Key::character('.'),    Key::special_key(Special::kLeft),
                      Key::special_key(Special::kOther)};
  for (const Key& key : keys) {
    SCOPED_TRACE(static_cast<int>(key.code));
    TestGame game;
    game.con.colorNormal();
    game.con.clearScreen();
    game.term.recordWaits(true);
    game.term.press(key).type("7");
    bridge::readCommand(game.g);
    ASSERT_EQ(game.term.waits().size(), 2u);
    const console::Screen& again = game.term.waits()[1];
    EXPECT_EQ(text(again, 15, 17, 3), "*  ");
    EXPECT_EQ(text(again, 16, 1, 55), "     " + kRefusal);
    // The accepted key wipes the refusal; its echo stays.
    EXPECT_EQ(game.text(16, 1, 55), std::string(55, ' '));
    EXPECT_EQ(game.text(15, 17, 1), "7");
    EXPECT_EQ(game.g.s.keyText, "7");
    EXPECT_EQ(game.g.s.command, 7.0f);
  }
}

// The echo of a control key acts on the screen (Ctrl+L clears it, Tab writes blanks over the
// prompt field), but a refused key leaves everything as it was, messages included, apart from
// the prompt and the refusal.
TEST_F(CommandTest, ARefusedControlKeyLeavesTheScreenAsItWas) {
  mark();
  t.term.type("\x0c\t6");
  bridge::readCommand(t.g);
  ASSERT_EQ(t.term.waits().size(), 3u);
  for (std::size_t k : {1u, 2u}) {
    SCOPED_TRACE(k);
    const console::Screen& again = t.term.waits()[k];
    for (int r = 1; r <= 24; ++r) {
      std::string marks(r == 24 ? 79 : 80, 'x');
      if (r == 15) marks.replace(16, 3, "*  ");
      if (r == 16) marks.replace(5, 50, kRefusal);
      EXPECT_EQ(text(again, r, 1, static_cast<int>(marks.size())), marks) << "row " << r;
    }
  }
}

TEST_F(CommandTest, AnAcceptedKeyWipesTheMessageAreaAndKeysSixToNineDoNothing) {
  for (char key : std::string("6789")) {
    SCOPED_TRACE(key);
    mark();
    s.turnDone = s.leftQuadrant = s.gameOver = 0;
    t.term.type(std::string(1, key));
    bridge::readCommand(t.g);
    EXPECT_EQ(s.command, static_cast<float>(key - '0'));
    EXPECT_EQ(s.turnDone, 0.0f);
    EXPECT_EQ(s.leftQuadrant, 0.0f);
    EXPECT_EQ(s.gameOver, 0.0f);
    // The message line up to the course rose, the rows below the grid up to the device panel.
    EXPECT_EQ(t.text(2, 1, 61), std::string(60, ' ') + "x");
    for (int r : {16, 17, 18}) {
      EXPECT_EQ(t.text(r, 1, 53), std::string(52, ' ') + "x") << "row " << r;
    }
    // The echo stays at column 17; the prompt field from column 24 is wiped.
    const std::string row15 = "x" + std::string(1, key) + "xxxxxx" + std::string(29, ' ') + "x";
    EXPECT_EQ(t.text(15, 16, 38), row15);
    EXPECT_EQ(t.row(1), std::string(80, 'x'));
    EXPECT_EQ(t.row(14), std::string(80, 'x'));
    EXPECT_EQ(t.row(19), std::string(80, 'x'));
  }
}

// Rows below the message area are cleared once a command is done, but the report of a failure
// that abandoned one (a phaser amount beyond the range of a real) stays there until the next.
TEST_F(CommandTest, ACommandsReportBelowTheMessageRowsStaysUntilTheNextCommand) {
  mark();
  t.term.type("3" "1e39\r");
  bridge::readCommand(t.g);
  EXPECT_EQ(t.text(16, 1, 24), "** Syntax Error, ERR# 6 ");
  EXPECT_EQ(t.text(19, 1, 24), "   If error persists, wr");
  EXPECT_EQ(t.text(20, 1, 15), "   Ardo Vensley");
  EXPECT_EQ(t.text(21, 1, 3), "xxx");
  t.term.type("2");
  bridge::readCommand(t.g);
  for (int r = 19; r <= 24; ++r) EXPECT_EQ(t.row(r), std::string(80, ' ')) << "row " << r;
}

// Answers refused by the line editor ("Redo from start", "Overflow") scroll the prompts down the
// rows below the grid and, from the third on, the rows below the grid up: what that carries up
// into the question rows goes with the rows below them when the command is done, so that every
// cell of the screen is what the same command leaves with its answer typed right the first
// time. A warp move of seed 5 that the cruisers answer with an attack and the renergize
// question, which write over the question rows.
TEST(CommandAnswers, WhatRefusedAnswersScrollIntoTheQuestionRowsGoesWithTheCommand) {
  // Keys: no instructions, screens, level 0, the orders; then command 0, course 3, the warp
  // answers refused, warp 1, no renergizing.
  auto played = [](const std::string& refused) {
    testing_support::TempDir dir;
    testing_support::SittingGame t(5, dir.path(), false);
    t.term.recordWaits(true);
    t.term.type("NY0x03\r" + refused + "1\r\r");
    t.play();
    return t.term.waits().back();  // the next command prompt
  };
  const console::Screen right = played("");
  ASSERT_EQ(text(right, 15, 9, 9), "COMMAND:*");
  ASSERT_EQ(text(right, 16, 6, 16), "Gorvath Attack!!");
  auto times = [](int n, const std::string& answer) {
    std::string keys;
    for (int k = 0; k < n; ++k) keys += answer + "\r";
    return keys;
  };
  const struct {
    const char* what;
    std::string refused;
  } cases[] = {
      {"three refusals: the last one's Redo scrolls", times(3, "abc")},
      {"four, among them an overflow", times(2, "abc") + "1e39\r" + times(1, "3,4")},
      {"six: the fragments of two refusals under the attack", times(6, "abc")},
      {"ten", times(10, "x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const console::Screen refused = played(c.refused);
    for (int r = 1; r <= console::kRows; ++r) {
      for (int col = 1; col <= console::kCols; ++col) {
        EXPECT_TRUE(refused.at(r, col) == right.at(r, col))
            << "row " << r << ", column " << col << ": " << refused.rowText(r);
      }
    }
    EXPECT_EQ(refused.cursorRow, right.cursorRow);
    EXPECT_EQ(refused.cursorCol, right.cursorCol);
  }
}

TEST_F(CommandTest, KeyZeroIsACommand) {
  t.term.type("0\r");  // the course prompt, if any, is answered with nothing: no move
  bridge::readCommand(t.g);
  EXPECT_EQ(s.keyText, "0");
  EXPECT_EQ(s.command, 0.0f);
  EXPECT_EQ(t.term.waits()[0].rowText(16).find("Bad command"), std::string::npos);
  EXPECT_EQ(t.row(16).find("Bad command"), std::string::npos);
}

TEST_F(CommandTest, SelfDestructEndsTheGame) {
  t.term.type("1");
  bridge::readCommand(t.g);
  EXPECT_EQ(t.text(2, 6, 31), "Self Distruct sequence engaged ");
  EXPECT_EQ(t.cell(2, 6).attr, kDanger);
  EXPECT_EQ(t.cell(2, 35).attr, kDanger);
  EXPECT_EQ(t.cell(2, 36).attr, kNormal);
  EXPECT_EQ(t.con.attribute(), kNormal);
  EXPECT_EQ(s.gameOver, -1.0f);
  EXPECT_EQ(t.term.keysLeft(), 0u);
}

}  // namespace
