// The losing and the winning end pages: their texts, the rating, the place of a rating in the
// top ten and the initials.
#include "scores/endings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminals/scripted_terminal.h"
#include "platform/files.h"
#include "recovery/trap.h"
#include "tests/fixture.h"
#include "tests/score_support.h"

namespace {

using testing_support::entry;
using testing_support::kAlert;
using testing_support::pageText;
using testing_support::pageWords;
using testing_support::tableText;
using testing_support::TestGame;
using testing_support::text;
using testing_support::wonGame;

// Keeps the screen as it was at every pause.
class PauseWatch : public terminals::ScriptedTerminal {
 public:
  void sleep(std::chrono::milliseconds duration) override {
    atPause.push_back(lastShown());
    ScriptedTerminal::sleep(duration);
  }
  std::vector<console::Screen> atPause;
};

// Row r starts with the given text.
void expectRow(const console::Screen& screen, int r, const std::string& start) {
  EXPECT_EQ(text(screen, r, 1, static_cast<int>(start.size())), start) << "row " << r;
}

TEST(LosingPage, TheBridgeStaysAMomentThenTheLossAndTheTopTen) {
  TestGame t;
  PauseWatch term;
  console::Console con(term);
  model::Game g(con, t.random, t.clock, t.files);
  model::fillStartUpTables(g.s);
  g.s.galaxySize = 5;
  g.s.shieldsMode = "Y";
  g.s.energy = -12.5f;
  g.s.stardate = 2345;
  g.s.enemiesTotal = 412;
  con.colorNormal();
  con.clearScreen();
  con.moveTo(2, 6);
  con.putText("Self Distruct sequence engaged");
  con.moveTo(4, 46);
  con.putField("#####", 1500);
  term.recordWaits(true);
  term.type(" ");
  recovery::call(g, scores::endLost);

  // A real pause (the terminal sleeps), with the bridge and its last message on show.
  ASSERT_EQ(term.pauseLengths(), std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});
  EXPECT_EQ(text(term.atPause[0], 2, 6, 30), "Self Distruct sequence engaged");
  EXPECT_EQ(text(term.atPause[0], 4, 46, 5), "  -13");

  ASSERT_EQ(term.waits().size(), 1u);
  const console::Screen& page = term.waits()[0];
  expectRow(page, 1, "  ");
  expectRow(page, 2, "  ");
  expectRow(page, 3, "     It is stardate  2345 . ");
  expectRow(page, 4, "     The Farstrider has been destroyed!! ");
  expectRow(page, 5, "     The Concordate will be conquered. ");
  expectRow(page, 6, "     There are still 412 gorvath battle cruisers left. ");
  expectRow(page, 8, " Hit Anything to Continue  ");
  EXPECT_EQ(page.at(8, 2).attr, kAlert);

  // The top ten of the level and mode lost; a lost game never writes the file.
  EXPECT_EQ(text(con.screen(), 3, 12, 35), "ZELMO -- TOP 10 SCORES FOR LEVEL 1 ");
  EXPECT_EQ(text(con.screen(), 4, 21, 22), "with Deflector shields");
  EXPECT_EQ(t.dir.read("ZELMO.DAT"), "");
}

// The second on the bridge is there for the player to see the ship go down: keys typed before
// it ends answer neither the losing page nor anything after it.
TEST(LosingPage, KeysTypedWhileTheShipGoesDownAnswerNothing) {
  TestGame t;
  model::fillStartUpTables(t.g.s);
  t.g.s.galaxySize = 5;
  t.g.s.energy = -12.5f;
  t.g.s.stardate = 2345;
  t.g.s.enemiesTotal = 412;
  t.term.recordWaits(true);
  t.term.typeAhead(" Y\r").type(" ");
  recovery::call(t.g, scores::endLost);
  EXPECT_EQ(t.term.keysLeft(), 0u);
  ASSERT_EQ(t.term.waits().size(), 1u);
  expectRow(t.term.waits()[0], 4, "     The Farstrider has been destroyed!! ");
}

// A table that cannot be read: the trap's report, then one line in the alert colours that says
// so where the table would stand, and why, both held until a key; no second report and no
// table. A won game still shows its rating. The file is named by its path, since it is not in
// the working directory here; a path too long for the row goes on to the next rows, between
// words, so that the reason stays whole.
TEST(EndPages, AnUnreadableScoreFileIsSaidOnceWithItsReasonAndHeldUntilAKey) {
  struct Case {
    platform::FileStep step;
    int err;
    const char* report;
    const char* reason;
  } cases[] = {
      {platform::FileStep::kOpen, ENOSPC, "** Disk Error, ERR# 61 ", "disk full"},
      {platform::FileStep::kOpen, EACCES, "** Disk Error, ERR# 70 ", "no permission"},
      {platform::FileStep::kLock, EIO, "** Disk Error, ERR# 57 ", "disk error"},
      {platform::FileStep::kRead, EIO, "** Disk Error, ERR# 57 ", "disk error"},
  };
  for (const Case& c : cases) {
    for (const bool won : {false, true}) {
      SCOPED_TRACE(c.reason);
      SCOPED_TRACE(won);
      TestGame t;
      wonGame(t.g.s, 0, false, 434, 97);
      t.dir.write("ZELMO.DAT", std::string(200, 'q'));
      t.files.injectFaults([&](platform::FileStep step) { return step == c.step ? c.err : 0; });
      t.term.recordWaits(true);
      t.term.type(won ? " " : "  ");
      recovery::call(t.g, won ? scores::endWon : scores::endLost);
      EXPECT_EQ(t.term.keysLeft(), 0u);

      ASSERT_FALSE(t.term.waits().empty());
      const console::Screen& held = t.term.waits().back();
      const int report = won ? 6 : 1;
      expectRow(held, report, c.report);
      if (won) expectRow(held, report + 1, "      434  Gorvaths in  97  years.  Rating =  4474 ");
      const int row = report + (won ? 2 : 1);
      expectRow(held, row, "     Scores are not kept: ");
      EXPECT_EQ(held.at(row, 6).attr, kAlert);
      const std::string message = "Scores are not kept: " +
                                  (t.dir.path() / "ZELMO.DAT").string() + " cannot be read (" +
                                  c.reason + ").";
      const std::string words = pageWords(held);
      const std::size_t said = words.find(message);
      EXPECT_NE(said, std::string::npos) << words;
      EXPECT_NE(words.find("Hit Anything to Continue", said), std::string::npos);
      EXPECT_EQ(words.find("Syntax Error"), std::string::npos);
      EXPECT_EQ(pageText(t.con.screen()).find("TOP 10"), std::string::npos);
      EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(200, 'q'));
    }
  }
}

// A line that names a long path breaks between words, not in the middle of one, and keeps its
// indent on every row; a word too long for a row (a path without blanks) stands on rows of its
// own.
TEST(EndPages, ALineThatNamesALongPathBreaksBetweenWords) {
  namespace fs = std::filesystem;
  for (const char* below : {"a folder with a rather long name/and another below it",
                            "a-folder-with-a-rather-long-name/and-another-one-below-it/and-one-more"}) {
    SCOPED_TRACE(below);
    TestGame t;
    const fs::path deep = t.dir.path() / below;
    fs::create_directories(deep / "ZELMO.DAT");  // no plain file
    platform::DiskFiles files(deep);
    model::Game g(t.con, t.random, t.clock, files);
    model::fillStartUpTables(g.s);
    t.term.recordWaits(true);
    t.term.type("  ");
    recovery::call(g, scores::endLost);
    ASSERT_FALSE(t.term.waits().empty());
    const console::Screen& held = t.term.waits().back();
    const std::string message =
        "Scores are not kept: " + (deep / "ZELMO.DAT").string() + " is not a plain file of yours.";
    int r = 1;
    while (r < 24 && text(held, r, 1, 25) != "     Scores are not kept:") ++r;
    std::string joined;
    std::vector<std::string> rows;
    for (; r <= 24 && !testing_support::line(held, r).empty(); ++r) {
      const std::string shown = testing_support::line(held, r);
      ASSERT_EQ(shown.substr(0, 5), "     ") << "row " << r;
      rows.push_back(shown.substr(5));
    }
    ASSERT_GE(rows.size(), 2u) << testing_support::screenText(held);
    const bool blanks = std::string(below).find(' ') != std::string::npos;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      if (blanks || k + 1 == rows.size()) {
        joined += rows[k] + (k + 1 < rows.size() ? " " : "");
      } else {
        // Only the path without blanks fills whole rows, and only where it must.
        EXPECT_TRUE(rows[k].size() == 75 || rows[k] == "Scores are not kept:") << rows[k];
        joined += rows[k] + (rows[k] == "Scores are not kept:" ? " " : "");
      }
    }
    EXPECT_EQ(joined, message);
  }
}

TEST(WinningPage, ShowsTheVictoryAndAsksForInitialsInEitherMode) {
  struct Case {
    bool screens;
    int promptRow;
    int firstEntryRow;
  } cases[] = {{false, 8, 4}, {true, 9, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screens);
    TestGame t;
    wonGame(t.g.s, 2, c.screens, 434, 97);
    t.term.recordWaits(true);
    t.term.type("ABC\r");
    recovery::call(t.g, scores::endWon);
    ASSERT_EQ(t.term.waits().size(), 4u);
    const console::Screen& page = t.term.waits()[0];
    expectRow(page, 1, "  ");
    expectRow(page, 3, "     It is stardate  2097 . ");
    expectRow(page, 4, "     The Concordate has been saved. ");
    expectRow(page, 5, "     You have been promoted to Admiral! ");
    expectRow(page, 6, "  ");
    expectRow(page, 7, "     Your score is in the top 10 for level  2  ");
    if (c.screens) expectRow(page, 8, "     With Deflector Shields. ");
    expectRow(page, c.promptRow, "     Please give your initials ?  ");
    // No key between the prompt and the table: the page follows the answer at once.
    EXPECT_EQ(t.text(c.firstEntryRow, 21, 10), "ABC" + std::string(2, '\0') + " 4474");
  }
}

// A rating that beats no entry: the rating line, a key, and the table as it was.
TEST(WinningPage, ARatingOutsideTheTopTenIsShownWithTheYears) {
  struct Case {
    float cruisers;
    float years;
    const char* line;
  } cases[] = {
      {434, 97, "      434  Gorvaths in  97  years.  Rating =  4474 "},
      // Exact quotients rate in full, although 201 / 25 = 8.04 has no exact binary form.
      {201, 25, "      201  Gorvaths in  25  years.  Rating =  8040 "},
      {323, 40, "      323  Gorvaths in  40  years.  Rating =  8075 "},
      {402, 100, "      402  Gorvaths in  100  years.  Rating =  4020 "},
      // Equal to the lowest entry: not better, so not in the table.
      {163, 20, "      163  Gorvaths in  20  years.  Rating =  8150 "},
  };
  std::array<std::string, 10> full;
  for (int k = 0; k < 10; ++k) full[k] = entry("TOP", " 9999");
  full[0] = entry("LOW", " 8150");
  const std::string before = std::string(200, '\0') + std::string(100, 'q') + tableText(full);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestGame t;
    t.dir.write("ZELMO.DAT", before);
    wonGame(t.g.s, 1, false, c.cruisers, c.years);
    t.term.recordWaits(true);
    t.term.type(" ");
    recovery::call(t.g, scores::endWon);
    ASSERT_EQ(t.term.waits().size(), 1u);
    const console::Screen& page = t.term.waits()[0];
    expectRow(page, 6, std::string(c.line) + " ");
    expectRow(page, 8, " Hit Anything to Continue ");
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), before);
    EXPECT_EQ(t.text(4, 21, 10), full[9]);
    EXPECT_EQ(t.text(8, 42, 10), full[0]);
  }
}

// Where a rating of 4474 goes, and what moves: the table of the mode played as the file holds
// it afterwards.
TEST(WinningPage, TheRatingTakesItsPlaceAndTheLowerEntriesMoveDown) {
  const std::string me = entry("ABC", " 4474");
  auto rated = [](int k, int rating) {
    return entry(std::string(1, static_cast<char>('a' + k)), " " + std::to_string(rating));
  };
  struct Case {
    const char* name;
    std::array<std::string, 10> before;
    std::array<std::string, 10> after;
  } cases[] = {
      {"a table never written", {}, {"", "", "", "", "", "", "", "", "", me}},
      {"lower than nine entries, entry 1 never written",
       {"", rated(2, 5000), rated(3, 5500), rated(4, 6000), rated(5, 6500), rated(6, 7000),
        rated(7, 7500), rated(8, 8000), rated(9, 8500), rated(10, 9000)},
       {me, rated(2, 5000), rated(3, 5500), rated(4, 6000), rated(5, 6500), rated(6, 7000),
        rated(7, 7500), rated(8, 8000), rated(9, 8500), rated(10, 9000)}},
      {"equal to the best: below it",
       {rated(1, 3000), rated(2, 3100), rated(3, 3200), rated(4, 3300), rated(5, 3400),
        rated(6, 3500), rated(7, 3600), rated(8, 3700), rated(9, 3800), rated(10, 4474)},
       {rated(2, 3100), rated(3, 3200), rated(4, 3300), rated(5, 3400), rated(6, 3500),
        rated(7, 3600), rated(8, 3700), rated(9, 3800), me, rated(10, 4474)}},
      {"in the middle: the lowest falls out",
       {rated(1, 4000), rated(2, 4100), rated(3, 4200), rated(4, 4300), rated(5, 4400),
        rated(6, 4500), rated(7, 4600), rated(8, 4700), rated(9, 4800), rated(10, 4900)},
       {rated(2, 4100), rated(3, 4200), rated(4, 4300), rated(5, 4400), me, rated(6, 4500),
        rated(7, 4600), rated(8, 4700), rated(9, 4800), rated(10, 4900)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    t.dir.write("ZELMO.DAT", std::string(500, 'q') + tableText(c.before));
    wonGame(t.g.s, 2, false, 434, 97);
    t.term.type("ABC\r");
    recovery::call(t.g, scores::endWon);
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(500, 'q') + tableText(c.after));
  }
}

TEST(WinningPage, TheFirstThreeCharactersOfTheAnswerAreTheInitials) {
  struct Case {
    const char* keys;
    std::string initials;
    bool redo;
  } cases[] = {
      {"ABCD\r", "ABC", false},   {"ab\r", "ab ", false},          {"\r", "   ", false},
      {"  xy  \r", "xy ", false}, {"A,B\r\"A,B\"\r", "A,B", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestGame t;
    wonGame(t.g.s, 0, false, 434, 97);
    bool redo = false;
    t.term.onWait([&](const console::Screen& screen) {
      for (int r = 1; r <= 24; ++r) redo |= screen.rowText(r).starts_with("Redo from start ");
    });
    t.term.type(c.keys);
    recovery::call(t.g, scores::endWon);
    EXPECT_EQ(t.dir.read("ZELMO.DAT").substr(190), c.initials + std::string(2, '\0') + " 4474");
    EXPECT_EQ(redo, c.redo);
  }
}

// Cannot happen in play (a galaxy is never cleared without a move), but never a rating of
// infinity: the division by zero is a failure of its own, and nothing is written.
TEST(WinningPage, AWinInNoTimeIsADivisionByZero) {
  TestGame t;
  wonGame(t.g.s, 0, false, 434, 0);
  recovery::call(t.g, scores::endWon);
  EXPECT_EQ(t.text(3, 1, 25), "** Syntax Error, ERR# 11 ");
  EXPECT_FALSE(std::filesystem::exists(t.dir.path() / "ZELMO.DAT"));
}

}  // namespace
