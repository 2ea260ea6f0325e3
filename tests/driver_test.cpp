// The driver from the welcome text to the end of the program, through the opening dialogue,
// the orders page, the bridge and the first turn.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "console/numbers.h"
#include "tests/fixture.h"

namespace {

using console::Screen;
using testing_support::kDanger;
using testing_support::kNormal;
using testing_support::TestGame;

bool asksToPlayAgain(const Screen& screen) {
  return screen.rowText(screen.cursorRow).find("     Do you wish to play again (Y or N) ") !=
         std::string::npos;
}

// Once the scripted keys are used up, answers the play-again question with N and any pause of
// the end pages with a blank, a few times at most.
void endOnN(TestGame& t) {
  t.term.onWait([&t, left = 10](const Screen& screen) mutable {
    if (t.term.keysLeft() > 0 || left-- == 0) return;
    t.term.type(asksToPlayAgain(screen) ? "N" : " ");
  });
}

// No instructions, no screens, level 0, the orders acknowledged, then self-destruct.
constexpr const char* kShortGame = "nn0 1";

TEST(Driver, WelcomesThePlayerAndEndsOnN) {
  TestGame t;
  t.term.recordWaits(true);
  t.term.type(kShortGame);
  endOnN(t);
  driver::initTables(t.g);
  ASSERT_FALSE(t.term.waits().empty());
  const Screen& first = t.term.waits().front();
  EXPECT_EQ(first.rowText(1).substr(0, 25), "     Welcome to Zelmo 1.2");
  EXPECT_EQ(first.at(1, 6).attr, kNormal);
  EXPECT_EQ(first.rowText(3).substr(0, 63),
            "     Zelmo is a modified version of the standard Nebulark game.");
  EXPECT_EQ(first.rowText(6).substr(0, 46), " Do you wish to receive instructions (Y or N) ");
  // Self-destruct ends the game at once; the play-again question comes once and N ends it.
  int questions = 0;
  for (const Screen& wait : t.term.waits()) questions += asksToPlayAgain(wait);
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(asksToPlayAgain(t.term.waits().back()));
  EXPECT_EQ(t.g.s.gameOver, -1.0f);
  EXPECT_EQ(t.g.s.keyText, "N");
  EXPECT_EQ(t.term.keysLeft(), 0u);
  EXPECT_EQ(t.con.attribute(), (console::Attr{7, 0, false}));
  EXPECT_EQ(t.con.screen().border, 0);
  EXPECT_TRUE(t.con.screen().cursorShown());
}

TEST(Driver, TheStartUpTablesAreFilled) {
  TestGame t;
  t.term.type(kShortGame);
  endOnN(t);
  driver::initTables(t.g);
  EXPECT_EQ(t.g.s.textIndent, 1.0f);
  EXPECT_EQ(t.g.s.clearBetweenScreens, -1.0f);
  EXPECT_EQ(t.g.s.sectorSymbol[4], "*");
  EXPECT_EQ(t.g.s.deviceName[6], "C.P. FIRING ");
  EXPECT_EQ(t.g.s.deviceName[7], "Damaged Report");
}

TEST(Driver, TheFirstTurnShowsTheNewGameOnTheBridge) {
  TestGame t(7);
  t.term.recordWaits(true);
  t.term.type("nY2 1");  // screens, level 2
  endOnN(t);
  driver::initTables(t.g);
  const model::GameState& s = t.g.s;
  ASSERT_GE(t.term.waits().size(), 5u);
  const Screen& orders = t.term.waits()[3];
  const Screen& frame = t.term.waits()[4];
  const auto text = [&](int r, int column, int length) {
    return frame.rowText(r).substr(static_cast<std::size_t>(column - 1),
                                    static_cast<std::size_t>(length));
  };

  // The deadline of the orders is the one in the title.
  const std::string deadline = console::numberText(s.startDate + s.timeLimit).substr(1);
  EXPECT_NE(orders.rowText(7).find("until stardate  " + deadline + " )."), std::string::npos);
  EXPECT_EQ(text(1, 65, 4), deadline);
  EXPECT_EQ(text(1, 30, 14), "     level  2 ");

  // A new game starts among cruisers, unless a base is next to the ship.
  bool docked = false;
  for (float r = s.shipRow - 1; r <= s.shipRow + 1; ++r) {
    for (float c = s.shipCol - 1; c <= s.shipCol + 1; ++c) {
      if (r >= 1 && r <= 8 && c >= 1 && c <= 8) docked = docked || s.sector[r][c] == 3;
    }
  }
  EXPECT_EQ(s.condition, docked ? "DOCKED" : " RED  ");
  EXPECT_EQ(text(5, 29, 6), s.condition);
  EXPECT_EQ(frame.at(5, 29).attr, docked ? kNormal : kDanger);
  EXPECT_EQ(text(3, 15, 3), console::fieldText("###", s.enemiesTotal));
  EXPECT_EQ(text(3, 48, 3), " 10");
  EXPECT_EQ(text(4, 46, 5), " 2000");
  EXPECT_EQ(text(5, 11, 4), console::fieldText("####", s.startDate));
  EXPECT_EQ(text(5, 48, 5), console::fieldText("#", s.quadRow) + " - " +
                                console::fieldText("#", s.quadCol));
  EXPECT_EQ(text(6, 48, 5), console::fieldText("#", s.shipRow) + " - " +
                                console::fieldText("#", s.shipCol));
  EXPECT_EQ(text(7, 47, 7), "(0 - 0)");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(text(i + 4, 57, 11), "Scrn#" + std::to_string(i) + "  250");
  }
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(text(i + 8, 66, 2), " 0");
  for (int r = 1; r <= 8; ++r) {
    for (int c = 1; c <= 8; ++c) {
      EXPECT_EQ(text(r + 5, 2 * c + 4, 1), s.sectorSymbol[s.sector[r][c]]) << r << "," << c;
    }
  }
  EXPECT_EQ(text(15, 9, 9), "COMMAND:*");
}

// The first game of a run has no earlier answers to fall back on: after the report the
// questions are asked, and the game is played as answered.
TEST(Driver, AMissingHelpFileInTheFirstGameStillAsksTheQuestions) {
  TestGame t;
  t.term.recordWaits(true);
  t.term.type("y n2 1");
  endOnN(t);
  driver::initTables(t.g);
  ASSERT_GE(t.term.waits().size(), 6u);
  EXPECT_EQ(t.term.waits()[1].rowText(1).substr(0, 27), "** File not Found, ERR# 53 ");
  EXPECT_EQ(t.term.waits()[4].rowText(1).substr(0, 20), "Orders:  Stardate = ");
  const Screen& frame = t.term.waits()[5];
  EXPECT_EQ(frame.rowText(1).substr(29, 14), "     level  2 ");
  EXPECT_EQ(frame.rowText(5).substr(56, 6), "      ");
  EXPECT_EQ(frame.rowText(4).substr(45, 5), " 3000");
}

}  // namespace
