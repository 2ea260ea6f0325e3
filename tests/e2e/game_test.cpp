// Games in a real terminal, read off the screen as a player reads them: the opening questions
// with the instructions paged from ZELMO.HLP, the orders page, the bridge, a long range scan, a
// warp move with an answer asked for again, refused keys, the red condition blinking, Ctrl+L on
// the bridge, and the self-destruct with the end pages, the top ten and the way back to the shell.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

using namespace e2e;

class GameTest : public PaneTest {};

// --- what the screen should show ---

std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// A number as the game prints it in the free format: a blank for the sign, the digits, a blank.
std::string num(int x) { return " " + std::to_string(x) + " "; }

// The colour settings of the game. Alert is bright white, or bold white where the terminal has
// only eight colours.
bool normal(const Look& l) { return l.fg == kSgrWhite && l.bg == kSgrBlue && !l.bold && !l.blink; }
bool alert(const Look& l) {
  return l.bg == kSgrBlue && !l.blink && (l.fg == kSgrBrightWhite || (l.fg == kSgrWhite && l.bold));
}
bool danger(const Look& l) { return l.fg == kSgrWhite && l.bg == kSgrRed; }

// The rows from `first` on show the lines, and every row after them is blank.
bool showsFrom(const Capture& c, int first, const std::vector<std::string>& lines) {
  int r = first;
  for (const std::string& line : lines) {
    if (r > c.rows() || c.row(r++) != padded(line)) return false;
  }
  for (; r <= c.rows(); ++r) {
    if (c.row(r) != padded("")) return false;
  }
  return true;
}

constexpr const char* kContinue = " Hit Anything to Continue ";

// The pages of the shipped help file as the pager shows them: every text line after one blank,
// a page break at every ".CONT". The last entry holds what follows the last page break.
std::vector<std::vector<std::string>> helpPages() {
  std::ifstream in(sourceDir() / "ZELMO.HLP");
  std::vector<std::vector<std::string>> pages(1);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(".CONT", 0) == 0) {
      pages.emplace_back();
    } else if (line.empty() || line[0] != '.') {
      pages.back().push_back(" " + line);
    }
  }
  return pages;
}

// --- steps of a game ---

struct GameCase {
  const char* name;
  int rows;  // of the window
  bool instructions;
  bool screens;
};

void PrintTo(const GameCase& c, std::ostream* os) { *os << c.name; }

// Every page of the instructions stands whole above the continue prompt, nothing scrolled away;
// the last one leads to the screens question on a fresh page.
void pageThroughInstructions(const Pane& pane) {
  const std::vector<std::vector<std::string>> pages = helpPages();
  ASSERT_GE(pages.size(), 2u) << "ZELMO.HLP has no page break";
  for (std::size_t p = 0; p + 1 < pages.size(); ++p) {
    SCOPED_TRACE("instructions page " + std::to_string(p + 1));
    std::vector<std::string> page = pages[p];
    page.insert(page.end(), {" ", kContinue});
    ASSERT_TRUE(pane.waitUntil([&](const Capture& c) { return showsFrom(c, 1, page); }))
        << pane.capture().text();
    const Capture c = pane.capture();
    EXPECT_TRUE(normal(c.cell(1, 1)));
    EXPECT_TRUE(alert(c.cell(static_cast<int>(page.size()), 2)));
    pane.type(" ");
  }
  std::vector<std::string> rest = pages.back();
  rest.insert(rest.end(), {" ", " Do you wish to play with deflector screens (Y or N) "});
  ASSERT_TRUE(pane.waitUntil([&](const Capture& c) { return showsFrom(c, 1, rest); }))
      << pane.capture().text();
}

void openingDialogue(const Pane& pane, const GameCase& game) {
  const std::string instructions = " Do you wish to receive instructions (Y or N) ";
  const std::string screens = " Do you wish to play with deflector screens (Y or N) ";
  const std::string level = " What level of difficulty would you prefer ";
  auto yesNo = [](bool yes) { return std::string(yes ? "y" : "n"); };
  ASSERT_TRUE(showsFrom(pane.capture(), 6, {instructions})) << pane.capture().text();
  pane.type(yesNo(game.instructions));
  if (game.instructions) {
    ASSERT_NO_FATAL_FAILURE(pageThroughInstructions(pane));
    pane.type(yesNo(game.screens));
    const std::vector<std::string> levels = {
        "Level of difficulty:",
        " ",
        "     In a standard version of Nebulark, the galaxy is",
        "divided into 8 by 8 quadrants.  In Zelmo, the player has",
        "the option of choosing the size of the galaxy.",
        " ",
        "     Level of difficulty",
        "            0                a 4 by 4 quadrant galaxy.",
        "            1                a 5 by 5 quadrant galaxy.",
        "            2                a 6 by 6 quadrant galaxy.",
        "            3                a 7 by 7 quadrant galaxy.",
        "            4                a 8 by 8 quadrant galaxy.",
        " ",
        level};
    ASSERT_TRUE(pane.waitUntil([&](const Capture& c) { return showsFrom(c, 1, levels); }))
        << pane.capture().text();
  } else {
    // Each question below the echoed answer of the one before, under the welcome text.
    ASSERT_TRUE(pane.waitUntil([&](const Capture& c) {
      return showsFrom(c, 6, {instructions + "n", " ", screens});
    })) << pane.capture().text();
    pane.type(yesNo(game.screens));
    ASSERT_TRUE(pane.waitUntil([&](const Capture& c) {
      return showsFrom(c, 6, {instructions + "n", " ", screens + yesNo(game.screens), " ", level});
    })) << pane.capture().text();
  }
  pane.type("0");
}

struct Orders {
  Figures figures;  // stardate, cruisers, quadrant and sector
  int deadline = 0;
};

// The orders page, its figures read back and the page compared with them.
void ordersPage(const Pane& pane, Orders& orders) {
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) { return c.row(12) == padded(kContinue); }))
      << pane.capture().text();
  const Capture c = settle(pane);
  Figures& f = orders.figures;
  int years = 0;
  std::sscanf(c.row(1).c_str(), "Orders:  Stardate = %d", &f.stardate);
  std::sscanf(c.row(6).c_str(), "%d battle cruisers.  You have %d", &f.cruisersLeft, &years);
  std::sscanf(c.row(9).c_str(), "The Farstrider is currently in quadrant %d - %d", &f.quadRow,
              &f.quadCol);
  std::sscanf(c.row(10).c_str(), " sector %d - %d", &f.shipRow, &f.shipCol);
  orders.deadline = f.stardate + years;
  EXPECT_TRUE(showsFrom(
      c, 1,
      {"Orders:  Stardate =" + num(f.stardate), " ",
       "     As commander of the United Spaceship Farstrider, your",
       "mission is to rid the galaxy of the deadly Gorvath menace.",
       "To do this, you must destroy the Gorvath invasion force of",
       num(f.cruisersLeft) + " battle cruisers.  You have " + num(years) +
           " solar years to complete",
       "your mission (i.e. until stardate " + num(orders.deadline) + ").", " ",
       "The Farstrider is currently in quadrant " + num(f.quadRow) + " - " + num(f.quadCol),
       "                               sector   " + num(f.shipRow) + " - " + num(f.shipCol), " ",
       kContinue}))
      << c.text();
  // Level 0: 5 to 9 cruisers in each of 16 quadrants, 20 to 31 years.
  EXPECT_GE(f.cruisersLeft, 80);
  EXPECT_LE(f.cruisersLeft, 144);
  EXPECT_GE(years, 20);
  EXPECT_LE(years, 31);
  EXPECT_TRUE(alert(c.cell(12, 2)));
  pane.type(" ");
}

// The frame of the bridge with the first figures, which agree with the orders.
void bridgeFrame(const Pane& pane, const GameCase& game, const Orders& orders) {
  ASSERT_TRUE(pane.waitUntil(atCommandPrompt)) << pane.capture().text();
  const Capture c = settle(pane);
  EXPECT_EQ(c.text(1, 5, 25), "Zelmo 1.2 by Ardo Vensley");
  EXPECT_TRUE(alert(c.cell(1, 5)));
  EXPECT_EQ(c.text(1, 30, 14), "     level  0 ");
  EXPECT_TRUE(normal(c.cell(1, 35)));
  EXPECT_EQ(c.text(1, 50, 19), "Deadline Date: " + std::to_string(orders.deadline));
  struct Label {
    int row, col;
    const char* text;
  };
  const Label labels[] = {{2, 61, "432"},
                          {3, 60, "5 * 1"},
                          {4, 61, "678"},
                          {3, 5, "There are "},
                          {3, 18, " Gorvaths left"},
                          {3, 38, "Torpedoes:"},
                          {4, 38, "Energy:"},
                          {5, 6, "Date:"},
                          {5, 18, "Condition:"},
                          {5, 38, "Quadrant: "},
                          {5, 49, " - "},
                          {6, 38, "Position: "},
                          {6, 49, " - "},
                          {7, 24, "0 = Course"},
                          {7, 47, "("},
                          {7, 49, " - "},
                          {7, 53, ")"},
                          {8, 24, "1 = Distruct"},
                          {9, 24, "2 = L.R. Sen"},
                          {10, 24, "3 = Phasers"},
                          {11, 24, "4 = Photons"},
                          {12, 24, "5 = C.P. Fire"},
                          {9, 38, ":   :   :   :"},
                          {10, 38, ":   :   :   :"},
                          {11, 38, ":   :   :   :"},
                          {9, 53, "WARP ENGINES  0"},
                          {10, 53, "S.R. SENSOR   0"},
                          {11, 53, "L.R. SENSOR   0"},
                          {12, 53, "PHASER CNTRL  0"},
                          {13, 53, "PHOTON TUBES  0"},
                          {14, 53, "C.P. FIRING   0"},
                          {15, 9, "COMMAND:*"}};
  for (const Label& label : labels) {
    const std::string text = label.text;
    EXPECT_EQ(c.text(label.row, label.col, static_cast<int>(text.size())), text)
        << "at row " << label.row << ", column " << label.col;
  }
  for (int k = 1; k <= 4; ++k) {
    const int r = k + 4;
    if (game.screens) {
      EXPECT_EQ(c.text(r, 57, 11), "Scrn#" + std::to_string(k) + "  250");
    } else {
      EXPECT_EQ(c.text(r, 57, 11), std::string(11, ' '));
    }
  }
  const Figures f = readFigures(c);
  const Figures& o = orders.figures;
  EXPECT_EQ(f.cruisersLeft, o.cruisersLeft);
  EXPECT_EQ(f.torpedoes, 10);
  EXPECT_EQ(f.energy, game.screens ? 2000 : 3000);
  EXPECT_EQ(f.stardate, o.stardate);
  EXPECT_TRUE(f.condition == " RED  " || f.condition == "DOCKED") << f.condition;
  EXPECT_EQ(std::pair(f.quadRow, f.quadCol), std::pair(o.quadRow, o.quadCol));
  EXPECT_EQ(std::pair(f.shipRow, f.shipCol), std::pair(o.shipRow, o.shipCol));
  EXPECT_EQ(std::pair(f.prevRow, f.prevCol), std::pair(0, 0));
  EXPECT_EQ(countSectors(c, "F"), 1);
  EXPECT_EQ(sectorGlyph(c, f.shipRow, f.shipCol), "F");
  EXPECT_EQ(countSectors(c, "F") + countSectors(c, "G") + countSectors(c, "B") +
                countSectors(c, "*") + countSectors(c, "."),
            64);
}

// The long range scan fills the grid with the codes around the ship's quadrant and asks for
// the next command at once: it takes no time.
void longRangeScan(const Pane& pane) {
  const Figures was = readFigures(pane.capture());
  pane.type("2");
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return c.text(10, 43, 3) != "   " && c.text(15, 17, 1) == "*";
  })) << pane.capture().text();
  const Capture c = settle(pane);
  for (int k = 0; k < 3; ++k) {
    for (int m = 0; m < 3; ++m) {
      const int i = was.quadRow - 1 + k;
      const int j = was.quadCol - 1 + m;
      const std::string cell = c.text(9 + k, 39 + 4 * m, 3);
      SCOPED_TRACE("quadrant " + std::to_string(i) + " - " + std::to_string(j) + ": " + cell);
      if (i < 1 || i > 4 || j < 1 || j > 4) {
        EXPECT_EQ(cell, "  0");  // beyond the 4 x 4 galaxy of level 0
        continue;
      }
      // Untouched quadrants: 5 to 9 cruisers, at most one base, up to nine stars.
      const int code = std::atoi(cell.c_str());
      EXPECT_GE(code / 100, 5);
      EXPECT_LE(code / 100, 9);
      EXPECT_LT(code % 100, 20);
    }
  }
  // The ship's own quadrant, as its short range scan shows it.
  EXPECT_EQ(std::atoi(c.text(10, 43, 3).c_str()),
            100 * countSectors(c, "G") + 10 * countSectors(c, "B") + countSectors(c, "*"));
  const Figures now = readFigures(c);
  EXPECT_EQ(now.stardate, was.stardate);
  EXPECT_EQ(now.energy, was.energy);
}

// A warp move of one sector, its course first refused and asked for again.
void courseMoveWithARedo(const Pane& pane, const GameCase& game) {
  const Figures was = readFigures(pane.capture());
  const std::optional<Capture> after = moveOneSector(pane, was, true);
  ASSERT_TRUE(after) << pane.capture().text();
  const Capture& c = *after;
  const Figures now = readFigures(c);
  EXPECT_EQ(c.text(17, 1, 15), "Redo from start");
  EXPECT_EQ(c.text(18, 1, 16), std::string("Enter Course ? ") + (was.shipRow < 8 ? "7" : "3"));
  if (c.text(2, 6, 28) == "Short range sensors are out ") {
    // A space storm hit the sensors on the way: the panel keeps the figures of before.
    EXPECT_TRUE(alert(c.cell(2, 6)));
    EXPECT_EQ(now.stardate, was.stardate);
    return;
  }
  EXPECT_EQ(now.stardate, was.stardate + 1);
  EXPECT_EQ(std::pair(now.prevRow, now.prevCol), std::pair(was.shipRow, was.shipCol));
  EXPECT_EQ(std::pair(now.quadRow, now.quadCol), std::pair(was.quadRow, was.quadCol));
  if (now.shipRow == was.shipRow) {
    EXPECT_EQ(c.text(15, 24, 29), "Farstrider blocked at        ");
    EXPECT_EQ(c.text(16, 24, 7), "Sector ");
  } else {
    EXPECT_EQ(now.shipRow, was.shipRow + (was.shipRow < 8 ? 1 : -1));
    EXPECT_EQ(now.shipCol, was.shipCol);
    EXPECT_EQ(sectorGlyph(c, was.shipRow, was.shipCol), ".");
  }
  EXPECT_EQ(sectorGlyph(c, now.shipRow, now.shipCol), "F");
  // The cruisers fire before the ship moves, unless a base shields it. The shields' message
  // gives way to the news of a space storm on the way.
  const bool storm =
      c.text(2, 6, 13) == "Space storm, " || c.text(2, 6, 28) == "Damage report not available ";
  if (was.condition == "DOCKED") {
    if (!storm) {
      EXPECT_EQ(c.text(2, 6, 41), "Star base shields protect the Farstrider ");
    }
  } else {
    EXPECT_EQ(c.text(16, 6, 16), "Gorvath Attack!!");
    EXPECT_TRUE(alert(c.cell(16, 6)));
  }
  // The move costs two units; with screens the screens take the fire, without them the ship.
  if (now.condition == "DOCKED") {
    EXPECT_EQ(now.energy, game.screens ? 2000 : 3000);
  } else if (game.screens || was.condition == "DOCKED") {
    EXPECT_GE(now.energy, was.energy - 3);  // the whole part of the energy may take one more
    EXPECT_LE(now.energy, was.energy - 2);
  } else {
    EXPECT_LT(now.energy, was.energy - 2);
  }
}

// Self-destruct: the message blinks on the bridge through the pause, then the losing page, the
// top ten of the level and the last question, and the shell gets its terminal back.
void selfDestructToTheShell(const Pane& pane, const GameCase& game) {
  const Figures was = readFigures(pane.capture());
  const auto pressed = std::chrono::steady_clock::now();
  pane.type("1");
  // On the bridge, below the title, with the key echoed after the prompt.
  std::optional<Capture> engaged;
  ASSERT_TRUE(pane.waitUntil([&](const Capture& c) {
    if (c.text(2, 6, 30) != "Self Distruct sequence engaged") return false;
    if (c.text(15, 9, 9) != "COMMAND:1") return false;
    engaged = c;
    return true;
  })) << pane.capture().text();
  for (int col : {6, 35}) {
    EXPECT_TRUE(danger(engaged->cell(2, col)));
    EXPECT_TRUE(engaged->cell(2, col).blink);
  }
  EXPECT_EQ(engaged->text(1, 5, 25), "Zelmo 1.2 by Ardo Vensley");

  const std::vector<std::string> lost = {
      " ",
      " ",
      "     It is stardate " + num(was.stardate) + ".",
      "     The Farstrider has been destroyed!!",
      "     The Concordate will be conquered.",
      "     There are still" + num(was.cruisersLeft) + "gorvath battle cruisers left.",
      " ",
      kContinue};
  ASSERT_TRUE(pane.waitUntil([&](const Capture& c) { return showsFrom(c, 1, lost); }))
      << pane.capture().text();
  // The bridge stayed for the pause (a second) before the page changed.
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, 900ms);
  EXPECT_TRUE(alert(pane.capture().cell(8, 2)));

  pane.type(" ");
  std::vector<std::string> top = {" ", " ", "           ZELMO -- TOP 10 SCORES FOR LEVEL 0 "};
  if (game.screens) top.insert(top.end(), {"                    with Deflector shields", " "});
  // Ten entries never written: blank cells around the dash between the columns.
  for (int r = 0; r < 5; ++r) top.push_back(std::string(35, ' ') + "-");
  top.insert(top.end(), {" ", " ", "     Do you wish to play again (Y or N) "});
  ASSERT_TRUE(pane.waitUntil([&](const Capture& c) { return showsFrom(c, 1, top); }))
      << pane.capture().text();
  // The end page made the score file; a lost game writes nothing into it. It is in the pane's
  // directory when that holds the instructions, otherwise in the player's data home.
  const std::filesystem::path scores =
      (game.instructions ? pane.dir() : pane.dir() / "data" / "zelmo") / "ZELMO.DAT";
  EXPECT_EQ(std::filesystem::exists(pane.dir() / "ZELMO.DAT"), game.instructions);
  ASSERT_TRUE(std::filesystem::exists(scores));
  EXPECT_EQ(std::filesystem::file_size(scores), 0u);

  pane.type("n");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  // The last page stays above the shell's prompt, and the cursor is back.
  EXPECT_TRUE(pane.waitForText("     Do you wish to play again (Y or N) n"));
  EXPECT_TRUE(pane.waitForFormat("#{cursor_flag}", "1"));
}

class ShortGame : public GameTest, public ::testing::WithParamInterface<GameCase> {};

// A whole game from the first question to the shell. In a window of 24 rows, the least the
// game allows, everything it prints must still be there: every page is compared row by row.
TEST_P(ShortGame, EveryPageShowsWholeFromTheFirstQuestionToTheShell) {
  const GameCase& game = GetParam();
  Start start;
  start.rows = game.rows;
  start.helpFile = game.instructions;
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_NO_FATAL_FAILURE(openingDialogue(pane, game));
  Orders orders;
  ASSERT_NO_FATAL_FAILURE(ordersPage(pane, orders));
  ASSERT_NO_FATAL_FAILURE(bridgeFrame(pane, game, orders));
  ASSERT_NO_FATAL_FAILURE(longRangeScan(pane));
  ASSERT_NO_FATAL_FAILURE(courseMoveWithARedo(pane, game));
  ASSERT_NO_FATAL_FAILURE(selfDestructToTheShell(pane, game));
}

INSTANTIATE_TEST_SUITE_P(Games, ShortGame,
                         ::testing::Values(GameCase{"Window80x25", 25, false, false},
                                           GameCase{"Window80x24WithInstructionsAndScreens", 24,
                                                    true, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Only digits are commands. Any other key is echoed, wiped and refused below the prompt, which
// then asks again; the next accepted key (6 does nothing) wipes the refusal.
TEST_F(GameTest, AKeyThatIsNoCommandIsRefusedAndTheCommandAskedForAgain) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  const Figures was = readFigures(pane.capture());
  struct Refused {
    const char* key;
    bool literal;
  };
  for (const Refused k : {Refused{"x", true}, Refused{"Space", false}, Refused{"Enter", false},
                          Refused{"Escape", false}, Refused{"Left", false}, Refused{"F1", false}}) {
    SCOPED_TRACE(k.key);
    if (k.literal) {
      pane.type(k.key);
    } else {
      pane.press(k.key);
    }
    ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
      return c.text(16, 6, 23) == "   Bad command, retype:";
    })) << pane.capture().text();
    const Capture refused = settle(pane);
    EXPECT_EQ(refused.text(16, 6, 50), "   Bad command, retype:" + std::string(27, ' '));
    EXPECT_TRUE(normal(refused.cell(16, 9)));
    EXPECT_EQ(refused.text(15, 9, 11), "COMMAND:*  ");
    pane.type("6");
    ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
      return c.text(16, 1, 55) == std::string(55, ' ') && c.text(15, 17, 1) == "*";
    })) << pane.capture().text();
  }
  const Figures now = readFigures(pane.capture());
  EXPECT_EQ(now.stardate, was.stardate);
  EXPECT_EQ(now.energy, was.energy);
}

// The bridge of a game whose condition is red. A game that starts next to a star base is docked
// instead; then the ship destructs and the next game starts elsewhere.
bool reachBridgeInRed(const Pane& pane) {
  for (int game = 0; game < 5; ++game) {
    if (!reachBridge(pane, Answers{.playAgain = true})) return false;
    // Blinking by turns, the red condition's letters are hidden half the time.
    std::string condition;
    pane.waitUntil([&](const Capture& c) {
      condition = readFigures(c).condition;
      return condition == " RED  " || condition == "DOCKED";
    });
    if (condition == " RED  ") return true;
    pane.type("1");
    if (!pane.waitUntil([](const Capture& c) { return c.text(15, 17, 1) != "*"; })) return false;
  }
  return false;
}

class RedCondition : public GameTest, public ::testing::WithParamInterface<bool> {};

// Cruisers in the quadrant: " RED  " after the condition label, blinking grey on red, by the
// terminal where it can blink and by turns of shown and hidden letters where it cannot.
TEST_P(RedCondition, BlinksGreyOnRed) {
  const bool terminalBlinks = GetParam();
  const ScratchDir dir;
  Start start;
  if (!terminalBlinks) {
    ASSERT_FALSE(dir.path.empty());
    const std::string terminfo = terminfoWithoutBlink(dir.path);
    if (terminfo.empty()) GTEST_SKIP() << "infocmp or tic missing";
    start.env = {"TERMINFO=" + terminfo, "TERM=zelmo-noblink"};
  }
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridgeInRed(pane)) << pane.capture().text();
  if (terminalBlinks) {
    const Capture c = pane.capture();
    EXPECT_EQ(c.text(5, 29, 6), " RED  ");
    for (int col = 29; col <= 34; ++col) {
      EXPECT_TRUE(danger(c.cell(5, col))) << "column " << col;
      EXPECT_TRUE(c.cell(5, col).blink) << "column " << col;
    }
    EXPECT_TRUE(normal(c.cell(5, 18)));  // "Condition:"
    EXPECT_TRUE(normal(c.cell(5, 38)));  // "Quadrant:"
    return;
  }
  bool shown = false;
  bool hidden = false;
  EXPECT_TRUE(pane.waitUntil(
      [&](const Capture& c) {
        const std::string text = c.text(5, 29, 6);
        EXPECT_TRUE(text == " RED  " || text == "      ") << text;
        for (int col = 29; col <= 34; ++col) {
          EXPECT_TRUE(danger(c.cell(5, col)) && !c.cell(5, col).blink) << "column " << col;
        }
        EXPECT_EQ(c.text(5, 38, 9), "Quadrant:");
        EXPECT_TRUE(normal(c.cell(5, 38)));
        shown = shown || text == " RED  ";
        hidden = hidden || text == "      ";
        return shown && hidden;
      },
      3s));
}

INSTANTIATE_TEST_SUITE_P(Terminals, RedCondition, ::testing::Values(true, false),
                         [](const auto& param) {
                           return param.param ? "TerminalBlink" : "TimedBlink";
                         });

// The labels of the bridge frame in their places, as a player finds them on the screen.
void expectFrame(const Capture& c) {
  struct Label {
    int row, col;
    const char* text;
  } labels[] = {
      {1, 5, "Zelmo 1.2 by Ardo Vensley     level  0"}, {1, 50, "Deadline Date:"},
      {2, 61, "432"}, {3, 5, "There are "}, {3, 18, " Gorvaths left"}, {3, 38, "Torpedoes:"},
      {3, 60, "5 * 1"}, {4, 38, "Energy:"}, {4, 61, "678"}, {5, 6, "Date:"},
      {5, 18, "Condition:"}, {5, 38, "Quadrant:"}, {5, 50, "-"}, {6, 38, "Position:"},
      {6, 50, "-"}, {7, 24, "0 = Course"}, {7, 47, "("}, {7, 50, "-"}, {7, 53, ")"},
      {8, 24, "1 = Distruct"}, {9, 24, "2 = L.R. Sen"}, {10, 24, "3 = Phasers"},
      {11, 24, "4 = Photons"}, {12, 24, "5 = C.P. Fire"}, {9, 53, "WARP ENGINES"},
      {10, 53, "S.R. SENSOR"}, {11, 53, "L.R. SENSOR"}, {12, 53, "PHASER CNTRL"},
      {13, 53, "PHOTON TUBES"}, {14, 53, "C.P. FIRING"}, {15, 9, "COMMAND:*"},
  };
  for (const Label& l : labels) {
    const std::string text = l.text;
    EXPECT_EQ(c.text(l.row, l.col, static_cast<int>(text.size())), text)
        << "row " << l.row << ", column " << l.col;
  }
  for (int r = 9; r <= 11; ++r) {
    for (int col : {38, 42, 46, 50}) EXPECT_EQ(c.text(r, col, 1), ":") << r << "," << col;
  }
}

// Ctrl+L is echoed like any key, and a refused key leaves the bridge as it was. Answers to the
// course prompt that are refused again and again scroll below the panels only, and the rows
// they leave below the messages are cleared when the move is done.
TEST_F(GameTest, CtrlLAndRefusedCoursesLeaveTheBridgeWhole) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  const Capture bridge = settle(pane);
  const Figures was = readFigures(bridge);
  pane.press("C-l");
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return c.text(16, 6, 23) == "   Bad command, retype:";
  })) << pane.capture().text();
  const Capture refused = settle(pane);
  for (int r = 1; r <= 24; ++r) {
    if (r == 16) continue;  // the refusal
    for (int col = 1; col <= 80; ++col) {
      const Look& now = refused.cell(r, col);
      const Look& before = bridge.cell(r, col);
      EXPECT_TRUE(now.glyph == before.glyph && now.fg == before.fg && now.bg == before.bg)
          << "row " << r << ", column " << col;
    }
  }

  // Five answers that are no number, then a move of one sector.
  pane.type("0");
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return c.text(15, 24, 15) == "Enter Course ? ";
  })) << pane.capture().text();
  for (int k = 0; k < 5; ++k) {
    pane.type("abc");
    pane.press("Enter");
  }
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return c.text(24, 1, 15) == "Enter Course ? " && c.text(23, 1, 15) == "Redo from start";
  })) << pane.capture().text();
  const Capture asking = settle(pane);
  for (int r = 1; r <= 14; ++r) EXPECT_EQ(asking.row(r), bridge.row(r)) << "row " << r;
  EXPECT_EQ(asking.text(15, 1, 38), bridge.text(15, 1, 16) + "0      Enter Course ? ");
  pane.type(was.shipRow < 8 ? "7" : "3");
  pane.press("Enter");
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return c.text(16, 24, 15) == "      Warp   ? ";
  })) << pane.capture().text();
  pane.type("0.125");
  pane.press("Enter");
  bool declined = false;
  ASSERT_TRUE(pane.waitUntil([&](const Capture& c) {
    if (!declined && c.text(16, 24, 26) == "Do you wish to renergize: ") {
      pane.type("n");
      declined = true;
      return false;
    }
    return c.text(15, 17, 1) == "*";
  })) << pane.capture().text();
  const Capture moved = settle(pane);
  expectFrame(moved);
  for (int r = 19; r <= 24; ++r) EXPECT_EQ(moved.row(r), padded("")) << "row " << r;
  const Figures now = readFigures(moved);
  if (moved.text(2, 6, 28) != "Short range sensors are out ") {
    EXPECT_EQ(now.stardate, was.stardate + 1);
    EXPECT_EQ(std::pair(now.prevRow, now.prevCol), std::pair(was.shipRow, was.shipCol));
    EXPECT_EQ(countSectors(moved, "F"), 1);
  }
  EXPECT_EQ(moved.text(5, 1, 17), "     Date:" + std::to_string(now.stardate) + "   ");
}

}  // namespace
