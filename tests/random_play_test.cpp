// Whole games with random keys and answers, checked for the game's invariants at every
// command prompt.
#include <gtest/gtest.h>

#include "tests/support/random_player.h"

namespace {

TEST(RandomPlay, EveryInvariantHoldsOverManyGames) {
  int games = 0;
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    const testing_support::PlayReport report =
        testing_support::playRandomGames(seed, 10, ZELMO_HELP_FILE);
    ASSERT_EQ(report.failure, "");
    ASSERT_EQ(report.games, 10) << "seed " << seed;
    games += report.games;
  }
  EXPECT_EQ(games, 300);
}

}  // namespace
