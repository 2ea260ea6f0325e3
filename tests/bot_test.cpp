// A player that plays to win: level-0 games can be won, rated and entered in the top ten.
#include <gtest/gtest.h>

#include "console/numbers.h"
#include "tests/support/bot.h"

namespace {

TEST(Bot, WinsALevelZeroGameAndEntersItsRatingWithItsInitials) {
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    const testing_support::BotResult result = testing_support::playToWin(seed);
    ASSERT_EQ(result.misplaced, "") << "seed " << seed;
    if (!result.won) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    // A won game's rating is a blank and four digits: at least 2500, below 10000.
    EXPECT_GE(result.rating, 2500.0f);
    EXPECT_LT(result.rating, 10000.0f);
    // Level 0 is record 1; without screens its table is the second half, best entry last.
    ASSERT_EQ(result.scoreFile.size(), 200u);
    const std::string best = result.scoreFile.substr(190, 10);
    EXPECT_EQ(best, std::string("BOT\0\0", 5) + console::numberText(result.rating));
    EXPECT_EQ(result.scoreFile.substr(0, 190), std::string(190, '\0'));
    // The top-ten page shows it first, in the left column (the never-written bytes are zero
    // characters, which the screen shows as blanks).
    EXPECT_NE(result.topTen.find("           ZELMO -- TOP 10 SCORES FOR LEVEL 0 "), std::string::npos);
    EXPECT_NE(result.topTen.find(std::string(20, ' ') + std::string("BOT\0\0", 5) +
                                 console::numberText(result.rating) + "     -     "),
              std::string::npos)
        << result.topTen;
    return;
  }
  FAIL() << "no game of the first hundred seeds was won";
}

}  // namespace
