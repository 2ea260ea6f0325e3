// The saved game's file: what the reader gives back and what it refuses, and ZELMO.SAV on the
// disk (replaced whole, put aside, never read when the name is not a plain file, one program at
// a time in a directory).
#include "saved/saved_game.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "platform/save_file.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"

namespace {

namespace fs = std::filesystem;
using saved::Refused;
using saved::SavedGame;
using testing_support::SittingGame;
using testing_support::TempDir;

constexpr std::uint32_t kSeed = 28;

// ZELMO.SAV as the game wrote it at its tenth command prompt, and the screen it showed there.
struct Kept {
  std::string bytes;
  console::Screen screen;
};

const Kept& keptGame() {
  static const Kept kept = [] {
    const testing_support::BotResult game = testing_support::playSittingToWin(kSeed);
    TempDir dir;
    SittingGame t(kSeed, dir.path());
    t.term.recordWaits(true);
    t.term.type(game.keys.substr(0, game.commandKeys.at(9))).hangUp();
    t.play();
    return Kept{dir.read("ZELMO.SAV"), t.term.waits().back()};
  }();
  return kept;
}

std::string refusal(std::string_view bytes) {
  try {
    saved::readSavedGame(bytes);
  } catch (const Refused& refused) {
    return refused.what();
  }
  return "accepted";
}

TEST(SavedGame, GivesBackTheGameAsItStoodAtItsCommandPrompt) {
  const Kept& kept = keptGame();
  const SavedGame game = saved::readSavedGame(kept.bytes);
  EXPECT_EQ(game.seed, kSeed);
  EXPECT_EQ(game.state.galaxySize, 4.0f);
  EXPECT_EQ(game.state.gameOver, 0.0f);
  EXPECT_EQ(game.state.sector[game.state.shipRow][game.state.shipCol], 1.0f);
  // The screen as the player saw it, but for the prompt that the command input puts back.
  console::Screen shown = kept.screen;
  shown.at(15, 17) = game.screen.at(15, 17);
  EXPECT_TRUE(game.screen.cells == shown.cells);
  // Nothing is lost or changed on the way: written again, it is the same file.
  EXPECT_EQ(saved::writeSavedGame(game), kept.bytes);
  // A few hundred bytes of state and a packed screen, well under the 4000 cells of the screen.
  EXPECT_LT(kept.bytes.size(), 2500u);
  // Every field of the record must be in the file; a field added to the record changes its
  // size, and this reminds whoever adds one to add it to the saved game's list as well.
  if constexpr (sizeof(void*) == 8 && sizeof(std::string) == 32) {
    EXPECT_EQ(sizeof(model::GameState), 1784u) << "GameState changed: does saved_game.cpp save it?";
  }
}

TEST(SavedGame, AFileCutShortAnywhereIsRefusedAsTruncated) {
  const std::string& bytes = keptGame().bytes;
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    ASSERT_EQ(refusal(bytes.substr(0, n)), "truncated") << n << " bytes";
  }
}

TEST(SavedGame, AForeignOrDamagedFileIsRefused) {
  const std::string& good = keptGame().bytes;
  struct Case {
    const char* what;
    std::function<std::string()> file;
    const char* refusal;
  } cases[] = {
      {"the score file's zero bytes", [] { return std::string(200, '\0'); }, "not a saved game"},
      {"a text", [] { return std::string("Hello, world\n"); }, "not a saved game"},
      {"another magic word", [&] { return "ZELMODAT" + good.substr(8); }, "not a saved game"},
      {"a later version", [&] { return good.substr(0, 8) + '\3' + good.substr(9); },
       "from another version"},
      {"a bit flipped in the body",
       [&] {
         std::string b = good;
         b[200] = static_cast<char>(b[200] ^ 0x10);
         return b;
       },
       "damaged"},
      {"a bit flipped in the checksum",
       [&] {
         std::string b = good;
         b.back() = static_cast<char>(b.back() ^ 1);
         return b;
       },
       "damaged"},
      {"a byte too many", [&] { return good + 'x'; }, "damaged"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.file()), c.refusal) << c.what;
}

// Every field of the record held to the values that play gives it, each case one field out of
// range in a file whose checksum holds.
// The checksum is zip's CRC-32: its check value, and every length and alignment against the
// definition a bit at a time, so that files written before and after agree.
TEST(SavedGame, ChecksumIsTheCrc32OfZipAtEveryLengthAndAlignment) {
  EXPECT_EQ(saved::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(saved::crc32(""), 0u);
  auto byBits = [](std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  std::string data;
  for (int i = 0; i < 64; ++i) data += static_cast<char>((i * 167 + 13) & 0xFF);
  for (std::size_t from = 0; from < 8; ++from) {
    for (std::size_t n = 0; from + n <= data.size(); ++n) {
      const std::string_view part = std::string_view(data).substr(from, n);
      ASSERT_EQ(saved::crc32(part), byBits(part)) << "from " << from << ", " << n << " bytes";
    }
  }
}

TEST(SavedGame, AGameThatNoCommandPromptCouldShowIsRefusedThoughItsChecksumHolds) {
  const SavedGame good = saved::readSavedGame(keptGame().bytes);
  struct Case {
    const char* what;
    std::function<void(SavedGame&)> change;
  } cases[] = {
      // The start-up tables: 1e9 blanks before a line would exhaust the memory.
      {"blanks before a help line", [](SavedGame& g) { g.state.textIndent = 1e9f; }},
      {"screens that are not cleared", [](SavedGame& g) { g.state.clearBetweenScreens = 0; }},
      {"another sector symbol", [](SavedGame& g) { g.state.sectorSymbol[2] = "X"; }},
      {"another device name", [](SavedGame& g) { g.state.deviceName[7] = std::string(900, 'D'); }},
      // The options, the galaxy and the clock.
      {"an answer that is no answer", [](SavedGame& g) { g.state.wantsHelp = "y"; }},
      {"a screens mode that is no mode", [](SavedGame& g) { g.state.shieldsMode = "N"; }},
      {"a galaxy of level 5", [](SavedGame& g) { g.state.galaxySize = 9; }},
      {"a quadrant code of 1000", [](SavedGame& g) { g.state.galaxy[2][2] = 1000; }},
      {"no cruiser left in a game on", [](SavedGame& g) { g.state.enemiesTotal = 0; }},
      {"more cruisers than at the start",
       [](SavedGame& g) { g.state.enemiesTotal = g.state.enemiesAtStart + 1; }},
      {"more cruisers at the start than the galaxy holds",
       [](SavedGame& g) { g.state.enemiesAtStart = 145; }},
      {"more bases than quadrants", [](SavedGame& g) { g.state.basesTotal = 17; }},
      {"a start date between hundreds", [](SavedGame& g) { g.state.startDate += 50; }},
      {"a start date of 4000", [](SavedGame& g) { g.state.startDate = 4000; }},
      {"a time limit too short", [](SavedGame& g) { g.state.timeLimit = 19; }},
      {"a time limit too long", [](SavedGame& g) { g.state.timeLimit = 32; }},
      {"a stardate before the start", [](SavedGame& g) { g.state.stardate = g.state.startDate - 1; }},
      {"a stardate past the deadline",
       [](SavedGame& g) { g.state.stardate = g.state.startDate + g.state.timeLimit + 1; }},
      {"an endless stardate", [](SavedGame& g) { g.state.stardate = INFINITY; }},
      // The ship.
      {"a ship outside the quadrant", [](SavedGame& g) { g.state.shipRow = 9; }},
      {"a ship between sectors", [](SavedGame& g) { g.state.shipCol += 0.5f; }},
      {"a quadrant off the map", [](SavedGame& g) { g.state.quadCol = 0; }},
      {"a last sector off the map", [](SavedGame& g) { g.state.prevShipRow = 9; }},
      {"energy beyond the full store", [](SavedGame& g) { g.state.energy = 3001; }},
      {"energy that is not a number", [](SavedGame& g) { g.state.energy = std::nanf(""); }},
      {"a full store of another mode", [](SavedGame& g) { g.state.fullEnergy = 2000; }},
      {"eleven torpedoes", [](SavedGame& g) { g.state.torpedoes = 11; }},
      {"a device better than working", [](SavedGame& g) { g.state.damage[3] = 1; }},
      {"a device broken beyond the storms", [](SavedGame& g) { g.state.damage[3] = -1e6f; }},
      {"a screen above full", [](SavedGame& g) { g.state.screenEnergy[2] = 251; }},
      {"a condition that is none", [](SavedGame& g) { g.state.condition = "BLUE  "; }},
      // The quadrant.
      {"no ship where the ship is",
       [](SavedGame& g) { g.state.sector[g.state.shipRow][g.state.shipCol] = 0; }},
      {"an unknown sector code", [](SavedGame& g) { g.state.sector[1][1] = 5; }},
      {"ten cruisers here", [](SavedGame& g) { g.state.enemiesHere = 10; }},
      {"a cruiser off the map", [](SavedGame& g) { g.state.enemies[1].col = -1; }},
      {"a cruiser stronger than placed", [](SavedGame& g) { g.state.enemies[1].energy = 201; }},
      {"cruisers placed with other energy", [](SavedGame& g) { g.state.enemyStartEnergy = 1e9f; }},
      {"a live cruiser that the quadrant does not count",
       [](SavedGame& g) {
         for (model::EnemyShip& e : g.state.enemies) {
           if (e.energy <= 0) return e = {1, 1, 100}, void();
         }
       }},
      {"a quadrant code that its counts do not make",
       [](SavedGame& g) { g.state.galaxy[g.state.quadRow][g.state.quadCol] += 1; }},
      {"a cruiser more in the galaxy than are left",
       [](SavedGame& g) {
         const float row = g.state.quadRow == 1 ? 2 : 1;
         g.state.galaxy[row][1] += g.state.galaxy[row][1] < 900 ? 100.0f : -100.0f;
       }},
      // The flags.
      {"a game that has ended", [](SavedGame& g) { g.state.gameOver = model::kWon; }},
      {"a turn that has ended", [](SavedGame& g) { g.state.turnDone = model::kTrue; }},
      {"a quadrant left", [](SavedGame& g) { g.state.leftQuadrant = model::kTrue; }},
      // The values handed on.
      {"a command no key gives", [](SavedGame& g) { g.state.command = 10; }},
      {"a course of 9", [](SavedGame& g) { g.state.course = 9; }},
      {"a step longer than one sector", [](SavedGame& g) { g.state.stepRow = 2; }},
      {"warp 9", [](SavedGame& g) { g.state.warp = 9; }},
      {"an empty sector off the map", [](SavedGame& g) { g.state.pickCol = 9; }},
      {"a truth value that is none", [](SavedGame& g) { g.state.found = 1; }},
      {"a negative attack", [](SavedGame& g) { g.state.attackTotal = -1; }},
      {"a negative hit", [](SavedGame& g) { g.state.lastHit = -1; }},
      // The score file's values.
      {"an entry of 11 characters", [](SavedGame& g) { g.state.scoreTable[4] = "ABCDEFGHIJK"; }},
      {"record 6", [](SavedGame& g) { g.state.scoreRecordNo = 6; }},
      {"a half of 99 characters", [](SavedGame& g) { g.state.scoreHalf = std::string(99, 'x'); }},
      {"a record of 201 characters",
       [](SavedGame& g) { g.state.fileBuffer = std::string(201, 'x'); }},
      // The screen and the clock.
      {"the cursor off the screen", [](SavedGame& g) { g.screen.cursorRow = 26; }},
      {"a line being edited", [](SavedGame& g) { g.screen.editing = true; }},
      {"a clock past midnight", [](SavedGame& g) { g.clockStart = 86400; }},
  };
  for (const Case& c : cases) {
    SavedGame bad = good;
    c.change(bad);
    EXPECT_EQ(refusal(saved::writeSavedGame(bad)), "damaged") << c.what;
  }
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SaveFile, IsReplacedWholeAndRemovedWithoutACopyLeftBehind) {
  TempDir dir;
  platform::DiskSaveFile file(dir.path());
  EXPECT_EQ(file.read(), std::nullopt);
  file.write("first");
  file.write("second game");
  EXPECT_EQ(file.read(), "second game");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ZELMO.SAV"});
  file.remove();
  file.remove();  // no file is fine
  EXPECT_EQ(file.read(), std::nullopt);
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(SaveFile, IsPutAsideInPlaceOfAnOlderOne) {
  TempDir dir;
  platform::DiskSaveFile file(dir.path());
  dir.write("ZELMO.SAV.bad", "older");
  file.write("refused");
  file.keepAside();
  EXPECT_EQ(file.read(), std::nullopt);
  EXPECT_EQ(dir.read("ZELMO.SAV.bad"), "refused");
}

TEST(SaveFile, ANameTakenByADirectoryAPipeOrADeviceIsNotRead) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path() / "ZELMO.SAV");
    platform::DiskSaveFile file(dir.path());
    // A pipe without a writer must not hang the game: it is not read at all.
    EXPECT_THROW(file.read(), platform::NotPlainFile) << c.what;
  }
}

TEST(SaveFile, GoesThroughALinkOnlyWhenTheLinkAndItsFileAreThePlayersOwn) {
  TempDir dir;
  TempDir elsewhere;
  const fs::path target = elsewhere.path() / "mine.sav";
  const fs::path name = dir.path() / "ZELMO.SAV";
  fs::create_symlink(target, name);
  platform::DiskSaveFile file(dir.path());
  // A link to nothing would make the file wherever it leads.
  EXPECT_THROW(file.read(), platform::NotPlainFile);
  EXPECT_THROW(file.write("game"), platform::NotPlainFile);
  EXPECT_FALSE(fs::exists(target));

  elsewhere.write("mine.sav", "old game");
  EXPECT_EQ(file.read(), "old game");
  file.write("new game");
  EXPECT_TRUE(fs::is_symlink(name));  // written where the file lives, the link kept
  EXPECT_EQ(elsewhere.read("mine.sav"), "new game");
  file.remove();  // the link alone: nothing outside the data directory goes
  EXPECT_EQ(elsewhere.read("mine.sav"), "new game");
  EXPECT_FALSE(fs::is_symlink(name));
  fs::remove(target);

  // Someone else's link is never followed (only root can make one here to try).
  if (::geteuid() == 0) {
    elsewhere.write("mine.sav", "a game");
    fs::create_symlink(target, name);
    ASSERT_EQ(::lchown(name.c_str(), 65534, 65534), 0);
    EXPECT_THROW(file.read(), platform::NotPlainFile);
  }
}

TEST(SaveFile, OneProgramAtATimeHoldsTheDirectoryAndClearsCopiesLeftByAKilledOne) {
  TempDir dir;
  dir.write("ZELMO.SAV.k3X9aZ", "a copy that a killed program never renamed");
  dir.write("ZELMO.SAV.bad", "kept for the player");
  auto first = std::make_unique<platform::DiskSaveFile>(dir.path());
  EXPECT_TRUE(first->lock());
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"ZELMO.LCK", "ZELMO.SAV.bad"}));
  platform::DiskSaveFile second(dir.path());
  EXPECT_FALSE(second.lock());
  first.reset();  // the first program ends
  EXPECT_TRUE(second.lock());
}

}  // namespace
