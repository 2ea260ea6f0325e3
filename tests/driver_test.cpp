// The driver from the welcome text to the end of the program, through the opening dialogue,
// the orders page, the bridge and the first turn.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixture.h"

namespace {

using console::Screen;
using testing_support::kDanger;
using testing_support::kNormal;
using testing_support::screenText;
using testing_support::TestGame;
using testing_support::text;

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
  EXPECT_EQ(text(first, 1, 1, 25), "     Welcome to Zelmo 1.2");
  EXPECT_EQ(first.at(1, 6).attr, kNormal);
  EXPECT_EQ(text(first, 3, 1, 63),
            "     Zelmo is a modified version of the standard Nebulark game.");
  EXPECT_EQ(text(first, 6, 1, 46), " Do you wish to receive instructions (Y or N) ");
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

  // The orders of a level-2 galaxy of 6 x 6 quadrants: 180 to 324 cruisers, 42 to 71 years.
  EXPECT_EQ(screenText(orders), R"(
Orders:  Stardate = 3200

     As commander of the United Spaceship Farstrider, your
mission is to rid the galaxy of the deadly Gorvath menace.
To do this, you must destroy the Gorvath invasion force of
 230  battle cruisers.  You have  61  solar years to complete
your mission (i.e. until stardate  3261 ).

The Farstrider is currently in quadrant  1  -  6
                               sector    4  -  8

 Hit Anything to Continue)");

  // The first turn on the bridge: the deadline of the orders in the title, the ship of the
  // orders on the scan among seven cruisers and no base, full stores, every device working.
  EXPECT_EQ(screenText(frame), R"(
    Zelmo 1.2 by Ardo Vensley     level  2       Deadline Date: 3261
                                                            432
    There are 230 Gorvaths left      Torpedoes: 10         5 * 1
                                     Energy:  2000          678
     Date:3200   Condition:  RED     Quadrant: 1 - 6    Scrn#1  250
     . . * . * G . .                 Position: 4 - 8    Scrn#2  250
     . . . . . . * .   0 = Course             (0 - 0)   Scrn#3  250
     . . . . . . . .   1 = Distruct                     Scrn#4  250
     . * . . . . . F   2 = L.R. Sen  :   :   :   :  WARP ENGINES  0
     . . . . . . G *   3 = Phasers   :   :   :   :  S.R. SENSOR   0
     G G . . . * . .   4 = Photons   :   :   :   :  L.R. SENSOR   0
     * . G . . G . .   5 = C.P. Fire                PHASER CNTRL  0
     G * . . . . . *                                PHOTON TUBES  0
                                                    C.P. FIRING   0
        COMMAND:*)");
  // Cruisers in the quadrant and no base beside the ship: the condition blinks red.
  EXPECT_EQ(s.condition, " RED  ");
  EXPECT_EQ(frame.at(5, 29).attr, kDanger);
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
  EXPECT_EQ(text(t.term.waits()[1], 1, 1, 27), "** File not Found, ERR# 53 ");
  EXPECT_EQ(text(t.term.waits()[4], 1, 1, 20), "Orders:  Stardate = ");
  const Screen& frame = t.term.waits()[5];
  EXPECT_EQ(text(frame, 1, 30, 14), "     level  2 ");
  EXPECT_EQ(text(frame, 5, 57, 6), "      ");
  EXPECT_EQ(text(frame, 4, 46, 5), " 3000");
}

// A later game has the answers of the game before: instructions that cannot be read abandon
// the opening dialogue, as the error trap abandons any routine, and after the report the game
// goes on with the last game's screens and level.
TEST(Driver, AMissingHelpFileInALaterGameKeepsTheLastGamesScreensAndLevel) {
  TestGame t;
  t.term.recordWaits(true);
  t.term.type("nY2 1");  // the first game: screens, level 2, the orders, self-destruct
  int games = 0;
  t.term.onWait([&t, &games, left = 20](const Screen& screen) mutable {
    if (t.term.keysLeft() > 0) return;
    if (asksToPlayAgain(screen)) {
      // The second: instructions, the report's key, the orders, self-destruct.
      t.term.type(++games == 1 ? "Yy  1" : "N");
    } else if (left-- > 0) {
      t.term.type(" ");
    }
  });
  try {
    driver::initTables(t.g);
  } catch (const terminals::ScriptExhausted&) {
  }
  EXPECT_EQ(games, 2);
  const std::vector<Screen>& waits = t.term.waits();
  std::size_t report = 0;
  while (report < waits.size() && text(waits[report], 1, 1, 26) != "** File not Found, ERR# 53") {
    ++report;
  }
  ASSERT_LT(report + 1, waits.size());
  EXPECT_EQ(text(waits[report], 3, 1, 25), " Hit Anything to Continue");
  EXPECT_EQ(text(waits[report + 1], 1, 1, 20), "Orders:  Stardate = ");
  for (std::size_t i = report; i < waits.size(); ++i) {
    EXPECT_EQ(screenText(waits[i]).find("deflector screens (Y or N)"), std::string::npos) << i;
  }
  EXPECT_EQ(t.g.s.wantsHelp, "Y");
  EXPECT_EQ(t.g.s.shieldsMode, "Y");
  EXPECT_EQ(t.g.s.galaxySize, 6.0f);
}

}  // namespace
