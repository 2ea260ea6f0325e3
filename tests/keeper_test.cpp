// The game in progress is never lost: kept at every command prompt, gone when the game ends,
// offered at the next start and then played on as if it had never stopped; a file that cannot
// be resumed is put aside; a directory where another program plays is left alone.
#include "saved/keeper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>

#include "model/bridge_layout.h"
#include "platform/descriptor.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"
#include "tests/support/player.h"

namespace {

namespace fs = std::filesystem;
using testing_support::SittingGame;
using testing_support::TempDir;

constexpr std::uint32_t kSeed = testing_support::kWonSeed;
using testing_support::wonSitting;

// The keys of the won game up to its eleventh command prompt.
std::string keysToPrompt() { return wonSitting().keys.substr(0, wonSitting().commandKeys.at(10)); }

// A directory where a game of the seed was hung up at its eleventh command prompt.
void hangUpIn(const TempDir& dir) {
  SittingGame t(kSeed, dir.path());
  t.term.type(keysToPrompt()).hangUp();
  t.play();
  ASSERT_TRUE(fs::exists(dir.path() / "ZELMO.SAV"));
}

bool sameScreen(const console::Screen& a, const console::Screen& b) {
  return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorCol == b.cursorCol &&
         a.cursorShown() == b.cursorShown() && a.border == b.border;
}

std::string row(const console::Screen& screen, int r) { return testing_support::line(screen, r); }

// A message at the top of the screen, over as many rows as it takes, and the last row shown.
std::string message(const console::Screen& screen) {
  std::string text;
  for (int r = 1; r <= console::kWorkRows && !row(screen, r).empty(); ++r) {
    text += (text.empty() ? "" : " ") + row(screen, r);
  }
  return text;
}
std::string lastRow(const console::Screen& screen) {
  for (int r = console::kWorkRows; r > 1; --r) {
    if (!row(screen, r).empty()) return row(screen, r);
  }
  return "";
}

const char* kWelcome = "     Welcome to Zelmo 1.2";

TEST(Keeper, AGameHungUpAtACommandPromptGoesOnAsIfItHadNeverStopped) {
  const std::string& keys = wonSitting().keys;
  const std::size_t cut = keysToPrompt().size();
  TempDir whole;
  SittingGame uninterrupted(kSeed, whole.path());
  uninterrupted.term.recordWaits(true);
  uninterrupted.term.type(keys);
  uninterrupted.play();
  const std::vector<console::Screen>& reference = uninterrupted.term.waits();

  TempDir dir;
  hangUpIn(dir);
  // The next start, whatever its own seed, offers the game and goes on with it.
  SittingGame next(999, dir.path());
  next.term.recordWaits(true);
  next.term.type("y" + keys.substr(cut));
  next.play();
  const std::vector<console::Screen>& waits = next.term.waits();
  EXPECT_EQ(row(waits.front(), 1),
            "     A game saved on stardate 3505 (level 0) is waiting. Resume it (Y or N)?");
  ASSERT_EQ(waits.size(), 1 + reference.size() - cut);
  for (std::size_t i = cut; i < reference.size(); ++i) {
    ASSERT_TRUE(sameScreen(waits[1 + i - cut], reference[i])) << "wait " << i;
  }
  // The same game to its end: the same record, the same seed to replay it, the same clock.
  EXPECT_EQ(dir.read("ZELMO.DAT"), whole.read("ZELMO.DAT"));
  EXPECT_EQ(next.sitting.seed(), kSeed);
  EXPECT_EQ(next.sitting.clock().keys(), keys.size());
  EXPECT_FALSE(fs::exists(dir.path() / "ZELMO.SAV"));
}

TEST(Keeper, TheAnswersChooseBetweenTheWaitingGameAndANewOne) {
  struct Case {
    const char* keys;
    bool resumed;
  } cases[] = {
      {"y", true},   {"Y", true},
      {"nn", true},  // not a new game after all
      {"ny", false}, {"NY", false},
      {"x?\ry", true},  // keys that answer nothing are passed over
      {"n0y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TempDir dir;
    hangUpIn(dir);
    const std::string kept = dir.read("ZELMO.SAV");
    SittingGame next(5, dir.path());
    next.term.recordWaits(true);
    next.term.type(c.keys);
    next.play();
    const console::Screen& after = next.term.waits().back();
    if (c.resumed) {
      EXPECT_EQ(row(after, 15).substr(0, 17), "        COMMAND:*");
      EXPECT_EQ(dir.read("ZELMO.SAV"), kept);  // the same game, written again as it stood
    } else {
      EXPECT_EQ(row(after, 1), kWelcome);
      EXPECT_FALSE(fs::exists(dir.path() / "ZELMO.SAV"));
      // The answers were no keys of the game: its clock has not moved.
      EXPECT_EQ(next.sitting.clock().keys(), 0u);
      EXPECT_EQ(next.sitting.seed(), 5u);
    }
  }
}

TEST(Keeper, ANewGameAskedForLeavesTheWaitingOneAsItIs) {
  TempDir dir;
  hangUpIn(dir);
  const std::string kept = dir.read("ZELMO.SAV");
  SittingGame next(5, dir.path(), true, false);
  next.term.recordWaits(true);
  next.term.type("nn0 22");  // to the bridge, and past three command prompts
  next.play();
  EXPECT_EQ(row(next.term.waits().front(), 1), kWelcome);
  EXPECT_EQ(dir.read("ZELMO.SAV"), kept);
}

TEST(Keeper, TheFileIsThereAtEveryCommandPromptAndGoneOnceTheGameHasEnded) {
  TempDir dir;
  SittingGame t(5, dir.path());
  const fs::path file = dir.path() / "ZELMO.SAV";
  std::vector<bool> there;
  t.term.onWait([&](const console::Screen&) { there.push_back(fs::exists(file)); });
  t.term.type("nn0 " "2" "1" " ").hangUp();  // a scan, self-destruct, the losing page
  t.play();
  // The welcome, the two questions and the orders page come before any prompt; the game ends
  // with the self-destruct, so its end pages find no file.
  EXPECT_EQ(there, (std::vector<bool>{false, false, false, false, true, true, false, false}));
}

TEST(Keeper, AFileThatCannotBeResumedIsPutAsideAndANewGameStarts) {
  const std::string good = [] {
    TempDir dir;
    hangUpIn(dir);
    return dir.read("ZELMO.SAV");
  }();
  struct Case {
    std::string file;
    const char* line;  // after the file's path
  } cases[] = {
      {good.substr(0, 100), " is truncated; kept as ZELMO.SAV.bad, a new game starts."},
      {good.substr(0, good.size() - 1) + "?",
       " is damaged; kept as ZELMO.SAV.bad, a new game starts."},
      {good.substr(0, 8) + '\7' + good.substr(9),
       " is from another version; kept as ZELMO.SAV.bad, a new game starts."},
      {"#!/bin/sh\n", " is not a saved game; kept as ZELMO.SAV.bad, a new game starts."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    dir.write("ZELMO.SAV", c.file);
    SittingGame t(5, dir.path());
    t.term.recordWaits(true);
    t.term.type(" nn0 ").hangUp();
    t.play();
    const std::vector<console::Screen>& waits = t.term.waits();
    ASSERT_GE(waits.size(), 2u);
    EXPECT_EQ(message(waits[0]), (dir.path() / "ZELMO.SAV").string() + c.line);
    EXPECT_EQ(lastRow(waits[0]), " Hit Anything to Continue");
    EXPECT_EQ(row(waits[1], 1), kWelcome);
    EXPECT_EQ(dir.read("ZELMO.SAV.bad"), c.file);
    // The new game is kept in its place from its first command prompt on.
    EXPECT_NO_THROW(saved::readSavedGame(dir.read("ZELMO.SAV")));
  }
}

// What the game puts aside or removes is the name in the data directory that its message
// names: a link of the player's own to a file elsewhere goes as a link, and nothing outside the
// data directory is renamed, moved or removed.
TEST(Keeper, NothingOutsideTheDataDirectoryIsRenamedOrRemoved) {
  const std::string good = [] {
    TempDir dir;
    hangUpIn(dir);
    return dir.read("ZELMO.SAV");
  }();
  struct Case {
    const char* what;
    std::string target;  // what the link leads to
    const char* keys;
    const char* message;  // the first screen's, after the file's path; none when offered
    bool setAside;
  } cases[] = {
      {"not a saved game", "root:x:0:0:root:/root:/bin/sh\n", " nn0 ",
       " is not a saved game; kept as ZELMO.SAV.bad, a new game starts.", true},
      {"a waiting game deleted for a new one", good, "ny", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TempDir home;
    home.write("passwd.copy", c.target);
    fs::create_symlink(home.path() / "passwd.copy", dir.path() / "ZELMO.SAV");
    SittingGame t(5, dir.path());
    t.term.recordWaits(true);
    t.term.type(c.keys).hangUp();
    t.play();
    if (c.message != nullptr) {
      EXPECT_EQ(message(t.term.waits().front()),
                (dir.path() / "ZELMO.SAV").string() + c.message);
    }
    EXPECT_EQ(home.read("passwd.copy"), c.target);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::is_symlink(dir.path() / "ZELMO.SAV.bad"), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(fs::read_symlink(dir.path() / "ZELMO.SAV.bad"), home.path() / "passwd.copy");
    }
    EXPECT_FALSE(fs::is_symlink(dir.path() / "ZELMO.SAV"));
  }
}

// A saved game is its player's own. Another user's file at the player's name, in a directory
// that players share (open to all, where only a file's owner may replace it) or in the player's
// own, is neither offered nor removed, and the player is told in one line that it was left
// alone; in a shared directory another user's ZELMO.SAV is not even looked at.
TEST(Keeper, AnotherUsersSavedGameIsLeftAlone) {
  const std::optional<testing_support::Player> player = testing_support::testPlayer();
  if (!player || !player->fromRoot) GTEST_SKIP() << "only root can make files of someone else's";
  const std::string good = [] {
    TempDir dir;
    hangUpIn(dir);
    return dir.read("ZELMO.SAV");
  }();
  const std::string mine = platform::saveNames(false, player->uid).game;
  struct Case {
    const char* what;
    bool shared;
    std::vector<std::string> planted;  // root's, each holding a waiting game
    std::string told;  // the first screen's message, or the welcome when nothing is said
  } cases[] = {
      {"the player's name in a shared directory", true, {"ZELMO.SAV", mine},
       "The game is not saved: " + mine + " belongs to another user and was left alone."},
      {"ZELMO.SAV in a shared directory", true, {"ZELMO.SAV"}, kWelcome},
      {"ZELMO.SAV in the player's own directory", false, {"ZELMO.SAV"},
       "The game is not saved: ZELMO.SAV belongs to another user and was left alone."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const std::string& name : c.planted) dir.write(name, good);
    if (c.shared) ::chmod(dir.path().c_str(), 01777);
    const std::string shown =
        testing_support::runAsPlayer(*player, dir.path(), !c.shared, [&] {
          SittingGame t(5, ".");
          t.term.recordWaits(true);
          t.term.type(" y").hangUp();
          t.play();
          return message(t.term.waits().front());
        });
    if (c.told == kWelcome) {
      EXPECT_EQ(shown.substr(0, std::string(kWelcome).size()), kWelcome);
    } else {
      EXPECT_EQ(shown, c.told);
    }
    for (const std::string& name : c.planted) EXPECT_EQ(dir.read(name), good) << name;
  }
}

// In a directory that players share, no other user stops a player's game from being kept: not
// by holding the directory's lock, not by playing there. Each player keeps a game and a lock of
// their own (saveNames); in the player's own directory the lock is a file only the player opens.
TEST(Keeper, AnotherUserCannotSwitchAPlayersSavingOff) {
  const std::optional<testing_support::Player> player = testing_support::testPlayer();
  if (!player || !player->fromRoot) GTEST_SKIP() << "another user is needed: only root has one";
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared);
    TempDir dir;
    if (shared) ::chmod(dir.path().c_str(), 01777);
    // Root plays there (in the shared directory, under names of its own), and holds the
    // directory's lock as `flock -x` would.
    platform::DiskSaveFile rootsGame(dir.path());
    if (shared) {
      ASSERT_TRUE(rootsGame.lock());
    }
    const platform::Descriptor held(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    const std::string name = platform::saveNames(!shared, player->uid).game;
    const std::string kept = testing_support::runAsPlayer(*player, dir.path(), !shared, [&] {
      SittingGame t(5, ".");
      t.term.recordWaits(true);
      t.term.type("nn0 2").hangUp();
      t.play();
      return row(t.term.waits().front(), 1) + "\n" + (fs::exists(name) ? "kept" : "not kept");
    });
    EXPECT_EQ(kept, std::string(kWelcome) + "\nkept");
  }
}

TEST(Keeper, WhereTheGameCannotBeKeptItIsPlayedWithoutAndSaysSoFirst) {
  struct Case {
    const char* line;
    std::function<std::unique_ptr<platform::DiskSaveFile>(const TempDir&)> prepare;
  } cases[] = {
      {"The game is not saved: DIR/ZELMO.SAV is not a plain file of yours.",
       [](const TempDir& dir) {
         fs::create_directory(dir.path() / "ZELMO.SAV");
         return nullptr;
       }},
      {"Another game is being played in this data directory: this one is not saved.",
       [](const TempDir& dir) {
         hangUpIn(dir);
         auto other = std::make_unique<platform::DiskSaveFile>(dir.path());
         EXPECT_TRUE(other->lock());
         return other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const auto other = c.prepare(dir);
    const auto before = fs::last_write_time(dir.path() / "ZELMO.SAV");
    SittingGame t(5, dir.path());
    t.term.recordWaits(true);
    t.term.type(" nn0 22").hangUp();
    t.play();
    std::string line = c.line;
    if (const auto at = line.find("DIR"); at != std::string::npos) {
      line.replace(at, 3, dir.path().string());
    }
    EXPECT_EQ(message(t.term.waits().front()), line);
    EXPECT_EQ(row(t.term.waits().at(1), 1), kWelcome);  // no question about a saved game
    EXPECT_EQ(fs::last_write_time(dir.path() / "ZELMO.SAV"), before);
    EXPECT_EQ(t.sitting.trouble(), "");
  }
}

// A disk that fails from the third write on, at any step of it, for two writes: the bridge
// says so once on its message line, in the alert colours, and once more when the next write
// goes through; meanwhile the file holds the last game written. The line below the last page
// names a failure only when it still stands at the end. A directory that fails to flush after
// the rename is no failure: the game is kept.
TEST(Keeper, AGameNoLongerKeptSaysSoOnceAndOnceMoreWhenItIsKeptAgain) {
  using platform::FileStep;
  struct Case {
    FileStep step;
    int err;
    const char* reason;  // on the message line
    const char* standing;  // the reason of the last page, when the disk never recovers
  } cases[] = {
      {FileStep::kCreateTemp, ENOSPC, "disk full", "No space left on device"},
      {FileStep::kWrite, ENOSPC, "disk full", "No space left on device"},
      {FileStep::kWrite, EIO, "disk error", "Input/output error"},
      {FileStep::kSyncTemp, EIO, "disk error", "Input/output error"},
      {FileStep::kCloseTemp, EIO, "disk error", "Input/output error"},
      {FileStep::kRename, EACCES, "no permission", "Permission denied"},
      {FileStep::kSyncDirectory, EIO, nullptr, nullptr},
  };
  const std::string notKept = "The game in progress is not being kept: ";
  const std::string keptAgain = "The game in progress is kept again.";
  for (const Case& c : cases) {
    for (const bool recovers : {true, false}) {
      SCOPED_TRACE(static_cast<int>(c.step));
      SCOPED_TRACE(recovers);
      TempDir dir;
      SittingGame t(5, dir.path());
      int writes = 0;  // begun
      t.saveFile->injectFaults([&](FileStep step) {
        if (step == FileStep::kCreateTemp) ++writes;
        const bool failing = writes >= 3 && (writes <= 4 || !recovers);
        return failing && step == c.step ? c.err : 0;
      });
      std::vector<console::Screen> prompts;  // the screen at each command prompt
      std::vector<std::string> kept;         // the file at each command prompt
      t.term.onWait([&](const console::Screen& screen) {
        if (writes > static_cast<int>(prompts.size())) {
          prompts.push_back(screen);
          kept.push_back(dir.read("ZELMO.SAV"));
        }
      });
      t.term.type("nn0 " "22222");  // to the bridge, then six prompts
      t.play();
      ASSERT_EQ(prompts.size(), 6u);
      for (std::size_t k = 0; k < prompts.size(); ++k) {
        SCOPED_TRACE(k + 1);
        std::string expected;
        if (c.reason != nullptr && k == 2) expected = notKept + c.reason + ".";
        if (c.reason != nullptr && k == 4 && recovers) expected = keptAgain;
        // The message line, up to the course rose.
        std::string shown = testing_support::text(prompts[k], 2, 6, 55);
        shown.erase(shown.find_last_not_of(' ') + 1);
        EXPECT_EQ(shown, expected);
        if (!expected.empty()) {
          EXPECT_EQ(prompts[k].at(2, 6).attr, testing_support::kAlert);
        }
        const bool stale = c.reason != nullptr && k >= 2 && (k <= 3 || !recovers);
        EXPECT_EQ(kept[k] == kept[1], k == 1 || stale);
      }
      EXPECT_EQ(t.sitting.trouble(), recovers || c.standing == nullptr ? "" : c.standing);
    }
  }
}

// A won game is final before its score is entered: where the data directory does not let the
// player remove ZELMO.SAV (a read-only directory that holds a shared score file) or the removal
// fails, the file is emptied in place. The next start, typing what won the game, finds nothing
// to offer, and the table holds the winning shot once.
TEST(Keeper, AWonGameIsScoredOnceAndNeverOfferedAgain) {
  const std::optional<testing_support::Player> player = testing_support::testPlayer();
  if (!player) GTEST_SKIP() << "no user nobody to play as";
  const std::string& keys = wonSitting().keys;
  const std::string rest = keys.substr(keysToPrompt().size());
  TempDir whole;
  {
    SittingGame uninterrupted(kSeed, whole.path());
    uninterrupted.term.type(keys);
    uninterrupted.play();
  }
  const std::string scored = whole.read("ZELMO.DAT");
  struct Case {
    const char* what;
    bool readOnly;
    platform::FileStep failing;
  } cases[] = {
      {"a directory that takes no change", true, platform::FileStep::kOpen},
      {"a removal that fails", false, platform::FileStep::kRemove},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string starts = testing_support::runAsPlayer(*player, dir.path(), true, [&] {
      {
        SittingGame t(kSeed, ".");
        t.term.type(keysToPrompt()).hangUp();
        t.play();
      }
      std::ofstream("ZELMO.DAT");  // the shared score file, writable in place
      if (c.readOnly) ::chmod(".", 0555);
      {
        SittingGame t(999, ".");
        t.saveFile->injectFaults(
            [&](platform::FileStep step) { return step == c.failing ? EIO : 0; });
        t.term.type("y" + rest);
        t.play();
      }
      SittingGame next(7, ".");
      next.term.recordWaits(true);
      next.term.type("y" + rest).hangUp();
      next.play();
      ::chmod(".", 0755);
      return row(next.term.waits().front(), 1);
    });
    EXPECT_EQ(starts, kWelcome);
    EXPECT_EQ(dir.read("ZELMO.DAT"), scored);
  }
}

// Where the end cannot be made final at all (the file can be neither removed nor emptied), the
// game could be offered again: the end page says so in one line and what to do, and the win is
// not scored, so that the game is scored once when it does end.
TEST(Keeper, AGameWhoseEndCannotBeMadeFinalIsNotScored) {
  using platform::FileStep;
  const std::string& keys = wonSitting().keys;
  TempDir dir;
  hangUpIn(dir);
  SittingGame t(999, dir.path());
  t.saveFile->injectFaults([](FileStep step) {
    return step == FileStep::kRemove || step == FileStep::kWriteInPlace ? EIO : 0;
  });
  t.term.recordWaits(true);
  t.term.type("y" + keys.substr(keysToPrompt().size()));
  t.play();
  std::string pages;
  for (const console::Screen& screen : t.term.waits()) pages += testing_support::pageWords(screen);
  EXPECT_NE(pages.find("Rating ="), std::string::npos);
  EXPECT_NE(pages.find(
                "ZELMO.SAV still holds this game (Input/output error): delete it to end the game."),
            std::string::npos);
  EXPECT_EQ(pages.find("TOP 10"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "ZELMO.DAT"));
  EXPECT_TRUE(fs::exists(dir.path() / "ZELMO.SAV"));
}

// However slow the disk, a command's outcome is on the screen before the game is written: each
// write finds shown the bridge of the command prompt that follows it, all but the prompt's mark.
TEST(Keeper, TheBridgeIsShownBeforeTheGameIsWritten) {
  struct Watched : platform::MemorySaveFile {
    explicit Watched(const terminals::ScriptedTerminal& t) : term(t) {}
    void write(std::string_view data) override {
      shown.push_back(term.lastShown());
      MemorySaveFile::write(data);
    }
    const terminals::ScriptedTerminal& term;
    std::vector<console::Screen> shown;  // at each write
  };
  terminals::ScriptedTerminal term;
  console::Console con(term);
  TempDir dir;
  platform::DiskFiles files(dir.path());
  Watched file(term);
  driver::Sitting sitting(con, files, 5, &file);
  std::vector<console::Screen> prompts;  // the first wait after each write
  term.onWait([&](const console::Screen& screen) {
    if (prompts.size() < file.shown.size()) prompts.push_back(screen);
  });
  term.type("nn0 " "2" "01\r0.25\r");  // a scan and a warp move
  EXPECT_THROW(sitting.play(), terminals::ScriptExhausted);
  ASSERT_EQ(file.shown.size(), 3u);
  ASSERT_EQ(prompts.size(), 3u);
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    SCOPED_TRACE("the write " + std::to_string(i + 1));
    for (int r = 1; r <= console::kRows; ++r) {
      if (r == model::layout::kCommandKey.row) continue;
      EXPECT_EQ(file.shown[i].rowText(r), prompts[i].rowText(r)) << "row " << r;
    }
  }
}

}  // namespace
