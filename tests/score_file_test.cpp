// ZELMO.DAT byte for byte, the top-ten page, and the score file when the disk fails, when the
// file is damaged and when two games end at the same moment.
#include "scores/score_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

#include "console/console.h"
#include "console/scripted_terminal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "recovery/trap.h"
#include "scores/endings.h"
#include "tests/fixture.h"
#include "tests/score_support.h"

namespace {

using platform::FileStep;
using testing_support::entry;
using testing_support::screenText;
using testing_support::tableText;
using testing_support::TestGame;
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
  win(t, 0, false);
  EXPECT_EQ(t.dir.read("ZELMO.DAT"), before);
  EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
  const int report = t.con.row() - 5;
  EXPECT_EQ(t.text(report, 1, 24), "** Syntax Error, ERR# 5 ");
  EXPECT_EQ(t.text(report + 2, 1, 17), "** Restart ZELMO.");
  EXPECT_FALSE(pageShown(t));
}

// A disk that fails at any step of the write: "Disk Error" with the number of the failure,
// the file exactly as it was, no stray copy beside it, no top-ten page; the end page is
// abandoned and the driver goes on with its question.
TEST(ScoreFile, AFailedWriteLeavesEveryByteOfTheFile) {
  struct Case {
    FileStep step;
    int err;
    int number;
  } cases[] = {
      {FileStep::kOpen, EACCES, 70},       {FileStep::kLock, EIO, 57},
      {FileStep::kRead, EIO, 57},          {FileStep::kCreateTemp, EACCES, 70},
      {FileStep::kCreateTemp, ENOSPC, 61}, {FileStep::kCopy, ENOSPC, 61},
      {FileStep::kWrite, ENOSPC, 61},      {FileStep::kWrite, EIO, 57},
      {FileStep::kSyncTemp, EIO, 57},      {FileStep::kCloseTemp, EIO, 57},
      {FileStep::kRename, EACCES, 70},     {FileStep::kRename, EIO, 57},
  };
  const std::string before = std::string(300, 'q') + tableText({entry("OLD", " 3000")});
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    SCOPED_TRACE(c.err);
    TestGame t;
    t.dir.write("ZELMO.DAT", before);
    // The disk fails only once the player types the initials, so the table was read.
    t.term.onWait([&](const console::Screen&) {
      t.files.injectFaults([&](FileStep step) { return step == c.step ? c.err : 0; });
    });
    win(t, 1, false);
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), before);
    EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
    const std::string line = "** Disk Error, ERR# " + std::to_string(c.number) + " ";
    EXPECT_EQ(t.text(t.con.row() - 1, 1, static_cast<int>(line.size())), line);
    EXPECT_FALSE(pageShown(t));
  }
}

// Once the new file has taken the old one's place the change is made; a directory that then
// fails to flush is still reported, and the file is the whole new one, never a mixture.
TEST(ScoreFile, AFailureAfterTheRenameLeavesTheWholeNewFile) {
  TestGame t;
  t.dir.write("ZELMO.DAT", std::string(200, 'q'));
  t.term.onWait([&](const console::Screen&) {
    t.files.injectFaults([](FileStep step) { return step == FileStep::kSyncDirectory ? EIO : 0; });
  });
  win(t, 0, false);
  EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(190, 'q') + "ABC" + std::string(2, 'q') + " 4474");
  EXPECT_EQ(filesIn(t.dir.path()), std::vector<std::string>{"ZELMO.DAT"});
  EXPECT_EQ(t.text(t.con.row() - 1, 1, 23), "** Disk Error, ERR# 57 ");
}

// Where the permission bits really stop writes (not for root), a read-only file or directory
// is a disk error too; the game goes on to its question.
TEST(ScoreFile, AReadOnlyFileOrDirectoryIsADiskError) {
  struct Case {
    bool directory;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    TestGame t;
    const std::filesystem::path file = t.dir.path() / "ZELMO.DAT";
    t.dir.write("ZELMO.DAT", std::string(200, 'q'));
    ::chmod(c.directory ? t.dir.path().c_str() : file.c_str(), c.directory ? 0555 : 0444);
    const int probe = c.directory
                          ? ::open((t.dir.path() / "probe").c_str(), O_CREAT | O_WRONLY, 0666)
                          : ::open(file.c_str(), O_WRONLY);
    if (probe >= 0) {
      ::close(probe);
      ::chmod(t.dir.path().c_str(), 0755);
      GTEST_SKIP() << "permission bits do not stop writes for this user";
    }
    win(t, 0, false);
    ::chmod(t.dir.path().c_str(), 0755);
    EXPECT_EQ(t.dir.read("ZELMO.DAT"), std::string(200, 'q'));
    bool reported = false;
    for (int r = 1; r <= 24; ++r) reported |= t.row(r).starts_with("** Disk Error, ERR# 70");
    EXPECT_TRUE(reported);
  }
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
// time, so without the lock one game's write would overwrite the other's.
TEST(ScoreFile, GamesInTwoProcessesAtOnceKeepAllTheirEntries) {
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
        console::ScriptedTerminal term;
        console::Console con(term);
        platform::MixingRandom random(1);
        platform::FixedClock clock(0);
        platform::DiskFiles files(t.dir.path());
        files.injectFaults([](FileStep step) {
          if (step == FileStep::kRename) ::usleep(20000);
          return 0;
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

}  // namespace
