// Sittings that can be replayed: the seed gives every draw, the game clock moves with the keys
// and not with the wall clock, so the same seed and the same keys give the same screen at every
// wait for a key; and a hang-up at the initials question still enters the rating.
#include "driver/sitting.h"

#include <gtest/gtest.h>

#include "console/numbers.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"

namespace {

using testing_support::SittingGame;
using testing_support::TempDir;

using testing_support::kWonSeed;
using testing_support::wonSitting;

bool sameScreen(const console::Screen& a, const console::Screen& b) {
  return a.cells == b.cells && a.cursorRow == b.cursorRow && a.cursorCol == b.cursorCol &&
         a.cursorShown() == b.cursorShown() && a.border == b.border;
}

struct Replay {
  std::vector<console::Screen> waits;
  std::string scoreFile;
  std::uint64_t keysCounted = 0;
};

Replay replay(std::uint32_t seed, const std::string& keys) {
  TempDir dir;
  SittingGame t(seed, dir.path(), false);
  t.term.recordWaits(true);
  t.term.type(keys);
  t.play();
  return {t.term.waits(), dir.read("ZELMO.DAT"), t.sitting.clock().keys()};
}

TEST(GameClock, StartsAtTheSeedsSecondOfTheDayAndMovesOneSecondPerKey) {
  struct Case {
    std::uint32_t seed;
    std::uint64_t keys;
    double seconds;
  } cases[] = {
      {0, 0, 0},
      {7, 0, 7},
      {7, 60, 67},
      {86400 + 5, 0, 5},          // the seed's second of the day
      {4294967295u, 0, 23295},    // the largest seed
      {86399, 1, 0},              // midnight
      {86399, 86401, 0},          // a day and a key later
  };
  for (const Case& c : cases) {
    platform::GameClock clock(c.seed);
    for (std::uint64_t k = 0; k < c.keys; ++k) clock.keyTaken();
    EXPECT_EQ(clock.secondsSinceMidnight(), c.seconds) << c.seed << " after " << c.keys;
    // A clock put back from its start and its keys reads the same.
    EXPECT_EQ(platform::GameClock(clock.start(), clock.keys()).secondsSinceMidnight(), c.seconds);
  }
}

TEST(Sitting, TheSameSeedAndKeysGiveTheSameScreenAtEveryWaitForAKey) {
  const testing_support::BotResult& game = wonSitting();
  ASSERT_TRUE(game.won) << game.summary;
  const Replay first = replay(kWonSeed, game.keys);
  const Replay second = replay(kWonSeed, game.keys);
  ASSERT_EQ(first.waits.size(), game.keys.size());
  ASSERT_EQ(second.waits.size(), first.waits.size());
  for (std::size_t i = 0; i < first.waits.size(); ++i) {
    ASSERT_TRUE(sameScreen(first.waits[i], second.waits[i])) << "wait " << i;
  }
  // The keys typed into a fresh sitting win the game the bot won, rating and initials alike.
  EXPECT_EQ(first.scoreFile, game.scoreFile);
  // Every key counts on the game clock, refused ones included.
  EXPECT_EQ(first.keysCounted, game.keys.size());

  // Another seed is another galaxy: the bridge differs at the first command prompt.
  const std::size_t prompt = game.commandKeys.front();
  const Replay other = replay(kWonSeed + 1, game.keys.substr(0, prompt));
  ASSERT_GT(other.waits.size(), prompt);
  EXPECT_FALSE(sameScreen(other.waits[prompt], first.waits[prompt]));
}

TEST(Sitting, AHangUpAtTheInitialsQuestionEntersTheRatingWithTheInitialsTypedSoFar) {
  struct Case {
    const char* typed;
    std::string initials;  // as the entry holds them
  } cases[] = {
      {"AB", "AB "},
      {"", "   "},          // blanks when nothing was typed
      {"  XYZW", "XYZ"},    // as the question would have taken them: blanks dropped, three kept
      {"\"Q,R", "Q,R"},     // a quoted text up to the end of the line
      {"A,B", "A,B"},       // what the question would refuse stands as typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const testing_support::BotResult game =
        testing_support::playSittingToWin(kWonSeed, {c.typed, true});
    ASSERT_TRUE(game.won) << game.summary;
    ASSERT_EQ(game.scoreFile.size(), 200u);
    EXPECT_EQ(game.scoreFile.substr(190, 10),
              c.initials + std::string(2, '\0') + console::numberText(game.rating));
  }
}

}  // namespace
