// ZELMO.DAT byte for byte, the top-ten page, and the score file when the disk fails, when the
// file is damaged and when two games end at the same moment.
#include "scores/score_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>

#include "console/console.h"
#include "terminals/scripted_terminal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "recovery/trap.h"
#include "scores/endings.h"
#include "tests/fixture.h"
#include "tests/score_support.h"
#include "tests/support/player.h"

namespace {

using platform::FileStep;
using testing_support::entry;
using testing_support::pageText;
using testing_support::screenText;
using testing_support::tableText;
using testing_support::TestGame;
using testing_support::text;
using testing_support::wonGame;

const std::string kZeros100(100, '\0');

std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

bool pageShown(const TestGame& t) {
  for (int r = 1; r <= 24; ++r) {
    if (t.row(r).find("ZELMO -- TOP 10") != std::string::npos) return true;
  }
  return false;
}

// 434 cruisers in 97 years rate 4474; `keys` answer the initials prompt (or the key wait).
void win(TestGame& t, int level, bool screens, const std::string& keys = "ABC\r") {
  wonGame(t.g.s, level, screens, 434, 97);
  t.term.type(keys);
  recovery::call(t.g, scores::endWon);
}

TEST(TopTenPage, ShowsTheBestFiveLeftAndTheNextFiveRightInEitherMode) {
  struct Case {
    bool screens;
    const char* page;
    int rowAfter;
  } cases[] = {
      {false, R"(


           ZELMO -- TOP 10 SCORES FOR LEVEL 3
                    K  __ 4010     -     F  __ 4005
                    J  __ 4009     -     E  __ 4004
                    I  __ 4008     -     D  __ 4003
                    H  __ 4007     -     C  __ 4002
                    G  __ 4006     -     __________)",
       9},
      {true, R"(


           ZELMO -- TOP 10 SCORES FOR LEVEL 3
                    with Deflector shields

                    K  __ 4010     -     F  __ 4005
                    J  __ 4009     -     E  __ 4004
                    I  __ 4008     -     D  __ 4003
                    H  __ 4007     -     C  __ 4002
                    G  __ 4006     -     __________)",
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screens);
    TestGame t;
    model::fillStartUpTables(t.g.s);
    t.g.s.galaxySize = 7;
    t.g.s.shieldsMode = c.screens ? "Y" : "";
    // Entries 2 to 10 rated 4002 to 4010, with the initials C to K; entry 1 never written.
    for (int i = 2; i <= 10; ++i) {
      t.g.s.scoreTable[i] =
          entry(std::string(1, static_cast<char>('A' + i)), " " + std::to_string(4000 + i));
    }
    t.g.s.scoreTable[1] = entry("", "");
    t.con.putText("old page");
    scores::showTopTen(t.g);
    EXPECT_EQ(screenText(t.con.screen()), c.page);
    EXPECT_EQ(t.con.row(), c.rowAfter);
  }
}

// Whatever bytes the file gave the entries (tabs, line ends, the codes that clear the screen or
// move the cursor, entries cut short), each fills exactly its ten cells and shows its bytes as
// they are: the dashes stay in column 36 and nothing else on the page moves.
TEST(TopTenPage, KeepsItsColumnsWhateverTheEntriesHold) {
  TestGame t;
  model::fillStartUpTables(t.g.s);
  t.g.s.galaxySize = 4;
  const std::string odd[10] = {"\t\tTAB",
                               "A\nB\rC",
                               "\x0c"
                               "CLEARS",
                               "\x0bHOME",
                               "\x1c\x1d\x1e\x1f",
                               "\x07"
                               "BELL",
                               "",
                               "AB",
                               "\xff\xfe\x01",
                               std::string(10, '\n')};
  for (int i = 1; i <= 10; ++i) t.g.s.scoreTable[i] = odd[i - 1];
  scores::showTopTen(t.g);
  auto cells = [](std::string e) {
    e.resize(10, ' ');
    return e;
  };
  EXPECT_EQ(t.text(3, 12, 34), "ZELMO -- TOP 10 SCORES FOR LEVEL 0");
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(t.text(4 + k, 1, 52),
              std::string(20, ' ') + cells(odd[9 - k]) + "     -     " + cells(odd[4 - k]) + " ");
  }
  EXPECT_EQ(t.con.row(), 9);
  EXPECT_EQ(t.con.column(), 1);
  EXPECT_EQ(t.term.beeps(), 0);
}

TEST(ScoreFile, AMissingFileIsCreatedEmptyAndReadsAsTenEmptyEntries) {
  TestGame t;
  t.g.s.galaxySize = 6;
  recovery::call(t.g, scores::loadScoreTable);
  ASSERT_TRUE(std::filesystem::exists(t.dir.path() / "ZELMO.DAT"));
  EXPECT_EQ(std::filesystem::file_size(t.dir.path() / "ZELMO.DAT"), 0u);
  EXPECT_EQ(t.g.s.scoreRecordNo, 3.0f);
  EXPECT_EQ(t.g.s.fileBuffer, std::string(200, '\0'));
  for (const std::string& e : t.g.s.scoreTable) EXPECT_EQ(e, std::string(10, '\0'));
}

// What a won game leaves in the file: its entry in its own half of its own record, every
// other byte as it was, and the file extended with zero bytes when the record lay beyond it.
TEST(ScoreFile, AWinWritesOnlyItsHalfOfItsRecord) {
  const std::string mark = "ABC" + std::string(2, '\0') + " 4474";
  std::string patterned(1000, 'x');
  for (std::size_t k = 0; k < patterned.size(); k += 7) patterned[k] = 'y';
  struct Case {
    const char* name;
    int level;
    bool screens;
    std::string before;  // "-" for no file at all
    std::string after;
  } cases[] = {
      {"no file, level 0", 0, false, "-", kZeros100 + kZeros100.substr(10) + mark},
      {"a 200-byte file, level 4", 4, true, patterned.substr(0, 200),
       patterned.substr(0, 200) + std::string(600, '\0') + kZeros100.substr(10) + mark + kZeros100},
      // Letters read as rating 0: the win goes to the top, the others move down a place, and
      // the two bytes the game never writes keep what the top entry held.
      {"a full file, level 2 without screens", 2, false, patterned,
       patterned.substr(0, 500) + patterned.substr(510, 90) + "ABC" + patterned.substr(593, 2) +
           " 4474" + patterned.substr(600)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    if (c.before != "-") t.dir.write("ZELMO.DAT", c.before);
    win(t, c.level, c.screens);
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), c.after);
    EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
    EXPECT_TRUE(pageShown(t));
  }
}

TEST(ScoreFile, ATableWithAnEntryOfBlanksIsNeverWritten) {
  TestGame t;
  // Made by another program: the five empty entries are blanks, not zero bytes.
  std::array<std::string, 10> entries;
  for (int k = 0; k < 5; ++k) entries[k] = std::string(10, ' ');
  for (int k = 5; k < 10; ++k) entries[k] = entry("XY", " 900" + std::to_string(k));
  const std::string before = kZeros100 + tableText(entries);
  t.dir.write("ZELMO.DAT", before);
  t.term.recordWaits(true);
  win(t, 0, false, "ABC\r ");
  EXPECT_EQ(t.dir.read("ZELMO.DAT"), before);
  EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
  ASSERT_FALSE(t.term.waits().empty());
  const console::Screen& held = t.term.waits().back();
  EXPECT_EQ(text(held, 9, 1, 24), "** Syntax Error, ERR# 5 ");
  EXPECT_EQ(text(held, 11, 1, 17), "** Restart ZELMO.");
  // The game's own check refused the table: the disk did not fail.
  EXPECT_NE(testing_support::pageWords(held).find("The score was not saved: " +
                                (t.dir.path() / "ZELMO.DAT").string() +
                                " cannot be written (bad table)."),
            std::string::npos);
  EXPECT_FALSE(pageShown(t));
}

// A disk that fails at any step of the write, of a new copy or (where the directory takes no
// new file) in place: "Disk Error" with the number of the failure, then the word that the score
// was not saved and why, in the alert colours and held until a key; the file exactly as it was,
// no stray copy beside it, no top-ten page. Once for a record inside the file and once for one
// beyond its end, which a write in place has to cut off again.
TEST(ScoreFile, AFailedWriteLeavesEveryByteOfTheFile) {
  struct Case {
    FileStep step;
    int err;
    int number;
    bool inPlace;
    const char* reason;
  } cases[] = {
      {FileStep::kOpen, EACCES, 70, false, "no permission"},
      {FileStep::kLock, EIO, 57, false, "disk error"},
      {FileStep::kRead, EIO, 57, false, "disk error"},
      {FileStep::kCreateTemp, ENOSPC, 61, false, "disk full"},
      {FileStep::kCopy, ENOSPC, 61, false, "disk full"},
      {FileStep::kWrite, ENOSPC, 61, false, "disk full"},
      {FileStep::kWrite, EDQUOT, 61, false, "disk full"},
      {FileStep::kWrite, EIO, 57, false, "disk error"},
      {FileStep::kSyncTemp, EIO, 57, false, "disk error"},
      {FileStep::kCloseTemp, EIO, 57, false, "disk error"},
      {FileStep::kRename, EIO, 57, false, "disk error"},
      {FileStep::kWriteInPlace, ENOSPC, 61, true, "disk full"},
      {FileStep::kWriteInPlace, EIO, 57, true, "disk error"},
      {FileStep::kSyncInPlace, EIO, 57, true, "disk error"},
  };
  const std::string before = std::string(300, 'q') + tableText({entry("OLD", " 3000")});
  for (const int level : {1, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(level);
      SCOPED_TRACE(static_cast<int>(c.step));
      SCOPED_TRACE(c.err);
      TestGame t;
      t.dir.write("ZELMO.DAT", before);
      // The disk fails only once the player types the initials, so the table was read.
      t.term.onWait([&](const console::Screen&) {
        t.files.injectFaults([&](FileStep step) {
          if (c.inPlace && step == FileStep::kCreateTemp) return EACCES;
          return step == c.step ? c.err : 0;
        });
      });
      t.term.recordWaits(true);
      win(t, level, false, "ABC\r ");
      EXPECT_EQ(t.dir.read("ZELMO.DAT"), before);
      EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
      ASSERT_FALSE(t.term.waits().empty());
      const console::Screen& held = t.term.waits().back();
      const std::string report = "** Disk Error, ERR# " + std::to_string(c.number) + " ";
      EXPECT_EQ(text(held, 9, 1, static_cast<int>(report.size())), report);
      const std::string message = "The score was not saved: " +
                                  (t.dir.path() / "ZELMO.DAT").string() + " cannot be written (" +
                                  c.reason + ").";
      EXPECT_EQ(testing_support::line(held, 10).substr(0, 29), "     The score was not saved:");
      EXPECT_NE(testing_support::pageWords(held).find(message), std::string::npos);
      EXPECT_EQ(held.at(10, 6).attr, testing_support::kAlert);
      EXPECT_FALSE(pageShown(t));
    }
  }
}

// Where the directory takes no new file, or does not let the player replace this one, the
// record is written into the file itself, every other byte kept, and flushed.
TEST(ScoreFile, WithoutRoomForANewCopyTheRecordIsWrittenInPlace) {
  struct Case {
    FileStep refused;
    int err;
    std::vector<FileStep> steps;
  } cases[] = {
      {FileStep::kCreateTemp,
       EACCES,
       {FileStep::kOpen, FileStep::kLock, FileStep::kRead, FileStep::kCreateTemp,
        FileStep::kWriteInPlace, FileStep::kSyncInPlace}},
      {FileStep::kRename,
       EPERM,
       {FileStep::kOpen, FileStep::kLock, FileStep::kRead, FileStep::kCreateTemp, FileStep::kCopy,
        FileStep::kWrite, FileStep::kSyncTemp, FileStep::kCloseTemp, FileStep::kRename,
        FileStep::kWriteInPlace, FileStep::kSyncInPlace}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.refused));
    TestGame t;
    t.dir.write("ZELMO.DAT", std::string(300, 'q'));
    struct stat was {};
    ::stat((t.dir.path() / "ZELMO.DAT").c_str(), &was);
    std::vector<FileStep> steps;
    t.term.onWait([&](const console::Screen&) {
      steps.clear();
      t.files.injectFaults([&](FileStep step) {
        steps.push_back(step);
        return step == c.refused ? c.err : 0;
      });
    });
    win(t, 1, false);
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(300, 'q') + kZeros100.substr(10) + "ABC" +
                                           std::string(2, '\0') + " 4474");
    EXPECT_EQ(steps, c.steps);
    struct stat now {};
    ::stat((t.dir.path() / "ZELMO.DAT").c_str(), &now);
    EXPECT_EQ(now.st_ino, was.st_ino);
    EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
    EXPECT_TRUE(pageShown(t));
  }
}

// Once the new file has taken the old one's place the score is saved, even where the
// directory then fails to flush: no report, and the top-ten page shows it.
TEST(ScoreFile, OnceTheNewFileIsInPlaceTheScoreIsSaved) {
  TestGame t;
  t.dir.write("ZELMO.DAT", std::string(200, 'q'));
  t.term.onWait([&](const console::Screen&) {
    t.files.injectFaults([](FileStep step) { return step == FileStep::kSyncDirectory ? EIO : 0; });
  });
  win(t, 0, false);
  const std::string mine = "ABC" + std::string(2, 'q') + " 4474";
  EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(190, 'q') + mine);
  EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
  EXPECT_TRUE(pageShown(t));
  EXPECT_EQ(t.text(4, 21, 10), mine);
  EXPECT_EQ(pageText(t.con.screen()).find("ERR#"), std::string::npos);
}

// A copy that a game killed in the middle of its save left beside the file goes with the next
// save; a copy that a running game holds, and files that are no copies of the game's, stay.
TEST(ScoreFile, TheNextSaveRemovesCopiesLeftBehind) {
  TestGame t;
  t.dir.write("ZELMO.DAT", "");
  for (const char* name : {"ZELMO.DAT.k1lLed", "ZELMO.DAT.h0lDen", "ZELMO.DAT.bak",
                           "ZELMO.DAT.abcdefg", "OTHER.DAT.x1y2z3"}) {
    t.dir.write(name, "old copy");
  }
  const int held = ::open((t.dir.path() / "ZELMO.DAT.h0lDen").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  win(t, 0, false);
  ::close(held);
  std::vector<std::string> left = filesIn(t.dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"OTHER.DAT.x1y2z3", "ZELMO.DAT", "ZELMO.DAT.abcdefg",
                                            "ZELMO.DAT.bak", "ZELMO.DAT.h0lDen"}));
  EXPECT_TRUE(pageShown(t));
}

// Files the game did not write: too short, far too long, random bytes, ratings no real can
// hold. The end pages may report a failure but never stop the game, and a win changes nothing
// outside its half of its record.
TEST(ScoreFile, ADamagedFileNeverStopsTheGame) {
  std::mt19937 bytes(7);
  std::string noise(10000, '\0');
  for (char& b : noise) b = static_cast<char>(bytes());
  std::string huge;
  for (int k = 0; k < 100; ++k) huge += "XY" + std::string(3, '\0') + "9E+99";
  const std::string cases[] = {"\x01\x02garbage", noise, huge, std::string(3000, '\xff')};
  for (const std::string& before : cases) {
    SCOPED_TRACE(before.size());
    {
      TestGame t;
      t.dir.write("ZELMO.DAT", before);
      t.g.s.galaxySize = 8;
      t.term.type(" ");
      EXPECT_NO_THROW(recovery::call(t.g, scores::endLost));
      EXPECT_EQ(t.dir.read("ZELMO.DAT"), before);
    }
    TestGame t;
    t.dir.write("ZELMO.DAT", before);
    EXPECT_NO_THROW(win(t, 4, true, "ABC\r  "));
    const std::string after = t.dir.read("ZELMO.DAT");
    std::string expected = before;
    if (after.size() > before.size()) {
      EXPECT_EQ(after.size(), 1000u);
      expected.resize(1000, '\0');
    }
    if (after.size() >= 900) expected.replace(800, 100, after.substr(800, 100));
    EXPECT_EQ(after, expected);
  }
}

using testing_support::Player;
using testing_support::testPlayer;

void writeFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Runs `play` as the player (runAsPlayer) in dir, over a scripted terminal typing `keys` and
// the channel of that directory. Returns the screens at every wait for a key and the last one,
// as pageText each, one after another: play leaves what it did in the files or on screen.
std::string playAs(const Player& player, const std::filesystem::path& dir, bool own,
                   const std::string& keys, const std::function<void(model::Game&)>& play) {
  return testing_support::runAsPlayer(player, dir, own, [&] {
    terminals::ScriptedTerminal term(keys);
    term.recordWaits(true);
    console::Console con(term);
    platform::MixingRandom random(1);
    platform::FixedClock clock(0);
    platform::DiskFiles files(".");
    model::Game g(con, random, clock, files);
    play(g);
    std::string screens;
    for (const console::Screen& screen : term.waits()) screens += pageText(screen);
    return screens + pageText(con.screen());
  });
}

// The texts appear on the screens in this order.
void expectInOrder(const std::string& screens, const std::vector<std::string>& texts) {
  std::size_t at = 0;
  for (const std::string& text : texts) {
    const std::size_t found = screens.find(text, at);
    EXPECT_NE(found, std::string::npos) << '"' << text << '"';
    if (found != std::string::npos) at = found + text.size();
  }
}

// A player who may not add files to the directory, replace the file, write it or read it.
// Where the directory takes no new file, or lets only a file's owner replace it, the score is
// written into the file itself; a file that may only be read still shows its table; otherwise
// the trap's report and the one line that says what became of the score, held until a key,
// and no table.
TEST(ScoreFile, WhatThePlayerMayNotDoWithTheFileOrItsDirectory) {
  const std::optional<Player> player = testPlayer();
  if (!player) GTEST_SKIP() << "no user nobody to play as";
  const std::string before = std::string(100, 'q') +
                             tableText({"", "", "", "", "", "", "", "", "", entry("OLD", " 3000")});
  const std::string after =
      std::string(100, 'q') +
      tableText({"", "", "", "", "", "", "", "", entry("OLD", " 3000"), entry("ABC", " 4474")});
  const std::string held = " Hit Anything to Continue ";
  const std::string page = "ZELMO -- TOP 10";
  enum Directory {
    kPlayers,   // the player's
    kReadOnly,  // the player's, but it takes no new file
    kSticky,    // root's, open to all, where only a file's owner may replace it; the file root's
  };
  struct Case {
    const char* name;
    Directory directory;
    mode_t fileMode;  // 0: no file at all
    bool won;
    std::string fileAfter;
    std::vector<std::string> shown;
  } cases[] = {
      // clang-format off
      {"a directory that takes no new file", kReadOnly, 0644, true, after,
       {page, "ABC" + std::string(2, '\0') + " 4474     -     "}},
      {"a shared file in a directory where only owners replace files", kSticky, 0666, true, after,
       {page, "ABC" + std::string(2, '\0') + " 4474     -     "}},
      {"a file that may only be read, won", kPlayers, 0444, true, before,
       {"** Disk Error, ERR# 70 ",
        "     The score was not saved: ZELMO.DAT cannot be written (no permission).", held}},
      {"a file that may only be read, lost", kPlayers, 0444, false, before,
       {page, "OLD" + std::string(2, '\0') + " 3000     -     "}},
      {"a file that may not be read, won", kPlayers, 0200, true, before,
       {"** Disk Error, ERR# 70 ", "Rating =  4474",
        "     Scores are not kept: ZELMO.DAT cannot be read (no permission).", held}},
      {"a file that may not be read, lost", kPlayers, 0200, false, before,
       {"** Disk Error, ERR# 70 ", "     Scores are not kept: ZELMO.DAT cannot be read (no permission).", held}},
      {"no file, and a directory that takes none", kReadOnly, 0, false, "",
       {"** Disk Error, ERR# 70 ", "     Scores are not kept: ZELMO.DAT cannot be read (no permission).", held}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.directory == kSticky && !player->fromRoot) {
      std::cout << "skipped without root (files of someone else's): " << c.name << "\n";
      continue;
    }
    TestGame t;
    if (c.directory == kSticky) {
      t.dir.write("ZELMO.DAT", before);
      ::chmod((t.dir.path() / "ZELMO.DAT").c_str(), c.fileMode);
      ::chmod(t.dir.path().c_str(), 01777);
    }
    const std::string screens =
        playAs(*player, t.dir.path(), c.directory != kSticky, c.won ? "ABC\r " : "  ",
               [&](model::Game& g) {
                 if (c.fileMode != 0 && c.directory != kSticky) {
                   writeFile("ZELMO.DAT", before);
                   ::chmod("ZELMO.DAT", c.fileMode);
                 }
                 if (c.directory == kReadOnly) ::chmod(".", 0555);
                 wonGame(g.s, 0, false, 434, 97);
                 recovery::call(g, c.won ? scores::endWon : scores::endLost);
                 if (c.directory == kReadOnly) ::chmod(".", 0755);
               });
    expectInOrder(screens, c.shown);
    EXPECT_EQ(screens.find("Syntax Error"), std::string::npos);
    if (c.shown.back() == held) {
      EXPECT_EQ(screens.find("TOP 10"), std::string::npos);
    }
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), c.fileAfter);
    EXPECT_EQ(filesIn(t.dir.path()).size(), c.fileMode != 0 ? 1u : 0u);
    struct stat file {};
    if (c.directory == kSticky && ::stat((t.dir.path() / "ZELMO.DAT").c_str(), &file) == 0) {
      EXPECT_EQ(file.st_uid, 0u);  // still root's: written in place, not replaced
    }
  }
}

// ZELMO.DAT that is no plain file of the player's: the game neither reads nor writes it, shows
// no table and no report but the one line that says so, held until a key (after the rating of a
// won game). A link is followed only when it and the regular file it leads to are the player's,
// so a link planted in a shared directory cannot overwrite or show any other file.
TEST(ScoreFile, ANameThatIsNoPlainFileOfThePlayersIsLeftAlone) {
  const std::optional<Player> player = testPlayer();
  if (!player) GTEST_SKIP() << "no user nobody to play as";
  namespace fs = std::filesystem;
  std::string secret;  // a password file, long enough to fill a table if the game showed it
  for (int k = 0; k < 40; ++k) secret += "root:x:0:0\n";
  struct Case {
    const char* name;
    bool othersNeeded;  // needs files of someone else's, which only root can make
    // Made by the test (root, where it runs as root) before the game, and by the player.
    std::function<void(const fs::path&)> others;
    std::function<void()> players;
    const char* untouched;  // a file that must keep `secret`
  } cases[] = {
      {"a directory", false, nullptr, [] { fs::create_directory("ZELMO.DAT"); }, nullptr},
      {"a pipe", false, nullptr, [] { ::mkfifo("ZELMO.DAT", 0666); }, nullptr},
      {"a link to nothing", false, nullptr,
       [] { fs::create_symlink("elsewhere/new.dat", "ZELMO.DAT"); }, nullptr},
      {"a link to a directory", false, nullptr,
       [] { fs::create_symlink("elsewhere", "ZELMO.DAT"); }, nullptr},
      {"a link to a file of someone else's", true,
       [&](const fs::path& dir) {
         writeFile(dir / "elsewhere/passwd", secret);
         ::chmod((dir / "elsewhere/passwd").c_str(), 0666);
       },
       [] { fs::create_symlink("elsewhere/passwd", "ZELMO.DAT"); }, "elsewhere/passwd"},
      {"a link of someone else's to a file of the player's", true,
       [](const fs::path& dir) { fs::create_symlink("mine.dat", dir / "ZELMO.DAT"); },
       [&] { writeFile("mine.dat", secret); }, "mine.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.othersNeeded && !player->fromRoot) {
      std::cout << "skipped without root (files of someone else's): " << c.name << "\n";
      continue;
    }
    for (const bool won : {false, true}) {
      SCOPED_TRACE(won);
      TestGame t;
      fs::create_directory(t.dir.path() / "elsewhere");
      ::chmod((t.dir.path() / "elsewhere").c_str(), 0777);
      if (c.others) c.others(t.dir.path());
      const std::string screens =
          playAs(*player, t.dir.path(), true, won ? "ABC\r " : "  ", [&](model::Game& g) {
            c.players();
            wonGame(g.s, 0, false, 434, 97);
            recovery::call(g, won ? scores::endWon : scores::endLost);
          });
      std::vector<std::string> shown = {
          "     Scores are not kept: ZELMO.DAT is not a plain file of yours.",
          " Hit Anything to Continue "};
      if (won) shown.insert(shown.begin(), "      434  Gorvaths in  97  years.  Rating =  4474 ");
      expectInOrder(screens, shown);
      for (const char* text : {"ERR#", "TOP 10", "root"}) {
        EXPECT_EQ(screens.find(text), std::string::npos) << text;
      }
      if (c.untouched != nullptr) {
        EXPECT_EQ(t.dir.read(c.untouched), secret);
      }
      // Nothing made where a link leads: no file at its end, no copy beside it.
      for (const std::string& name : filesIn(t.dir.path() / "elsewhere")) {
        EXPECT_EQ(name, "passwd");
      }
    }
  }
}

// Two games that end together in one directory: the second one read the table before the
// first wrote its entry, and still both entries stand, in the order of their ratings.
TEST(ScoreFile, AGameThatEndsMeanwhileKeepsItsEntry) {
  struct Case {
    float otherCruisers;  // the other game's rating, in 97 years
    std::string expected;
  } cases[] = {
      {500,
       tableText({"", "", "", "", "", "", "", "", entry("ME", " 4474"), entry("YOU", " 5154")})},
      {400,
       tableText({"", "", "", "", "", "", "", "", entry("YOU", " 4123"), entry("ME", " 4474")})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.otherCruisers);
    TestGame t;
    bool otherDone = false;
    t.term.onWait([&](const console::Screen&) {
      if (otherDone) return;
      otherDone = true;
      TestGame other;
      platform::DiskFiles sameDir(t.dir.path());
      model::Game g(other.con, other.random, other.clock, sameDir);
      wonGame(g.s, 1, true, c.otherCruisers, 97);
      other.term.type("YOU\r");
      recovery::call(g, scores::endWon);
    });
    win(t, 1, true, "ME\r");
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(200, '\0') + c.expected + kZeros100);
    EXPECT_EQ(t.g.s.scoreTable[10], c.expected.substr(90, 10));  // the page shows both
  }
}

// Real processes at once, each winning five games at the same level; every write takes its
// time, so without the lock one game's write would overwrite the other's. Once with new copies
// of the file and once with writes in place.
TEST(ScoreFile, GamesInTwoProcessesAtOnceKeepAllTheirEntries) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace);
    TestGame t;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] == 0) {
        ::close(go[1]);
        char ready;
        if (::read(go[0], &ready, 1) != 0) ::_exit(3);  // wait until the parent lets both go
        int status = 0;
        for (int k = 0; k < 5; ++k) {
          terminals::ScriptedTerminal term;
          console::Console con(term);
          platform::MixingRandom random(1);
          platform::FixedClock clock(0);
          platform::DiskFiles files(t.dir.path());
          files.injectFaults([inPlace](FileStep step) {
            if (step == FileStep::kRename || step == FileStep::kSyncInPlace) ::usleep(20000);
            return inPlace && step == FileStep::kCreateTemp ? EACCES : 0;
          });
          model::Game g(con, random, clock, files);
          // Ratings 2500 + 1000c + 500k... in two years: all ten differ.
          wonGame(g.s, 3, false, static_cast<float>(5 + c + 2 * k), 2);
          term.type(std::string(1, static_cast<char>('A' + c)) + std::to_string(k) + "\r ");
          try {
            recovery::call(g, scores::endWon);
          } catch (...) {
            status = 2;
          }
        }
        ::_exit(status);
      }
    }
    ::close(go[0]);
    ::close(go[1]);
    for (pid_t child : children) {
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::array<std::string, 10> expected;
    for (int e = 5; e <= 14; ++e) {
      const int c = (e - 5) % 2;
      const int k = (e - 5 - c) / 2;
      expected[e - 5] = entry(std::string(1, static_cast<char>('A' + c)) + std::to_string(k),
                              " " + std::to_string(500 * e));
    }
    const std::string file = t.dir.read("ZELMO.DAT");
    ASSERT_EQ(file.size(), 800u);
    EXPECT_EQ(file.substr(700, 100), tableText(expected));
    EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
  }
}

}  // namespace
