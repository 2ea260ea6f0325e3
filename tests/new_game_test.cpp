// A new galaxy: the ship's stores, the dates, the start, and the quadrant codes, checked as a
// distribution over many seeded galaxies and draw by draw with scripted rolls.
#include "model/new_game.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/fixture.h"

namespace {

using testing_support::TestGame;

constexpr float kJustBelowOne = 0.99999994f;  // the largest draw the generator can give

int digit(float code, int place) { return static_cast<int>(code) / place % 10; }

TEST(NewGame, GalaxiesOfEveryLevelStayWithinTheirRanges) {
  for (int n = 4; n <= 8; ++n) {
    SCOPED_TRACE(n);
    std::set<float> dates;
    std::set<float> limits;
    int quadrants = 0;
    int withBase = 0;
    int withoutStar = 0;
    double cruisers = 0;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
      TestGame t(seed);
      model::GameState& s = t.g.s;
      s.galaxySize = static_cast<float>(n);
      model::newGame(t.g);
      dates.insert(s.startDate);
      limits.insert(s.timeLimit);
      ASSERT_EQ(s.stardate, s.startDate);
      ASSERT_GE(s.quadRow, 1);
      ASSERT_LE(s.quadRow, n);
      ASSERT_GE(s.quadCol, 1);
      ASSERT_LE(s.quadCol, n);
      ASSERT_GE(s.shipRow, 1);
      ASSERT_LE(s.shipRow, 8);
      ASSERT_GE(s.shipCol, 1);
      ASSERT_LE(s.shipCol, 8);
      float total = 0;
      for (int row = 1; row <= n; ++row) {
        for (int col = 1; col <= n; ++col) {
          const float code = s.galaxy[row][col];
          ASSERT_EQ(code, static_cast<float>(static_cast<int>(code)));
          ASSERT_GE(code, 501);
          ASSERT_LE(code, 917);
          ASSERT_LE(digit(code, 10), 1);
          total += static_cast<float>(digit(code, 100));
          ++quadrants;
          withBase += digit(code, 10);
          withoutStar += digit(code, 1) == 0;
        }
      }
      // Cells outside the galaxy are never written.
      if (n < 8) {
        ASSERT_EQ(s.galaxy[8][8], 0.0f);
      }
      ASSERT_EQ(s.enemiesTotal, total);
      ASSERT_EQ(s.enemiesAtStart, total);
      ASSERT_GT(s.basesTotal, 0.0f);
      cruisers += total;
    }
    EXPECT_EQ(*dates.begin(), 2000.0f);
    EXPECT_EQ(*dates.rbegin(), 3900.0f);
    EXPECT_EQ(dates.size(), 20u);  // only whole hundreds
    EXPECT_EQ(*limits.begin(), static_cast<float>(n * n + n));
    EXPECT_EQ(*limits.rbegin(), static_cast<float>(2 * n * n - 1));
    EXPECT_NEAR(static_cast<double>(withBase) / quadrants, 0.45, 0.03);
    EXPECT_NEAR(static_cast<double>(withoutStar) / quadrants, 0.1, 0.03);
    EXPECT_NEAR(cruisers / quadrants, 183.0 / 27.0, 0.1);
  }
}

TEST(NewGame, StoresDependOnTheScreensMode) {
  struct Case {
    const char* shieldsMode;
    float energy;
    float screen;
  } cases[] = {{"Y", 2000, 250}, {"", 3000, -7}};
  for (const Case& c : cases) {
    TestGame t;
    model::GameState& s = t.g.s;
    s.galaxySize = 4;
    s.shieldsMode = c.shieldsMode;
    for (float& screen : s.screenEnergy) screen = -7;  // left over from an earlier game
    s.damage[3] = -2;
    s.torpedoes = 1;
    model::newGame(t.g);
    EXPECT_EQ(s.energy, c.energy);
    EXPECT_EQ(s.fullEnergy, c.energy);
    for (float screen : s.screenEnergy) EXPECT_EQ(screen, c.screen);
    for (float state : s.damage) EXPECT_EQ(state, 0.0f);
    EXPECT_EQ(s.torpedoes, 10.0f);
    EXPECT_EQ(s.enemyStartEnergy, 200.0f);
  }
}

// The draws of a game of size n: the dates and the start, then a roll triple (enemy roll,
// base roll, stars) for every quadrant, then whatever the test adds.
struct Draws {
  std::vector<float> values;
  void add(std::initializer_list<float> v) { values.insert(values.end(), v); }
  platform::ScriptedRandom random() const {
    platform::ScriptedRandom r;
    for (float v : values) r.push(v);
    return r;
  }
};

struct ScriptedGame {
  explicit ScriptedGame(const Draws& draws, float n) : random(draws.random()) {
    g.s.galaxySize = n;
  }
  TestGame t;
  platform::ScriptedRandom random;
  model::Game g{t.con, random, t.clock, t.files};
};

TEST(NewGame, DrawsComeInTheirOrder) {
  Draws d;
  d.add({kJustBelowOne});             // start date 3900
  d.add({0.1f, kJustBelowOne});       // 1 year is too short; then 24
  d.add({0, kJustBelowOne});          // quadrant 1 - 5
  d.add({0.5f, 0.125f});              // sector 5 - 2
  d.add({0.1f, kJustBelowOne, 0.97f, kJustBelowOne});  // roll 0 again, 6: 9 cruisers, 917
  d.add({0.16f, 0, 0});                                // roll 1: 5 cruisers, 501
  for (int q = 3; q <= 25; ++q) d.add({0.5f, 0.5f, 0.5f});  // roll 3: 7 cruisers, 710
  ScriptedGame game(d, 5);
  model::newGame(game.g);
  const model::GameState& s = game.g.s;
  EXPECT_EQ(game.random.left(), 0u);
  EXPECT_EQ(s.startDate, 3900.0f);
  EXPECT_EQ(s.timeLimit, 49.0f);
  EXPECT_EQ(s.quadRow, 1.0f);
  EXPECT_EQ(s.quadCol, 5.0f);
  EXPECT_EQ(s.shipRow, 5.0f);
  EXPECT_EQ(s.shipCol, 2.0f);
  EXPECT_EQ(s.galaxy[1][1], 917.0f);
  EXPECT_EQ(s.galaxy[1][2], 501.0f);
  EXPECT_EQ(s.galaxy[5][5], 710.0f);
  EXPECT_EQ(s.enemiesTotal, 9.0f + 5.0f + 23 * 7.0f);
  EXPECT_FLOAT_EQ(s.basesTotal, 0.96f + 23 * 0.5f);
}

TEST(NewGame, TheRollClimbsTheCruiserLadder) {
  const float cruisers[] = {5, 6, 7, 7, 8, 9};  // rolls 1 to 6
  for (int roll = 1; roll <= 6; ++roll) {
    Draws d;
    d.add({0, 0.5f, 0, 0, 0, 0});
    // Every quadrant with a base, so that no guaranteed base is drawn.
    for (int q = 1; q <= 16; ++q) d.add({(static_cast<float>(roll) + 0.5f) / 6.4f, 0.9f, 0.5f});
    ScriptedGame game(d, 4);
    model::newGame(game.g);
    EXPECT_EQ(game.g.s.enemiesTotal, 16 * cruisers[roll - 1]) << "roll " << roll;
  }
}

TEST(NewGame, AGalaxyWithoutAnyBaseRollGetsOneBase) {
  struct Case {
    float rowDraw, colDraw;
    int row, col;
  } cases[] = {{0.3f, 0.6f, 2, 3}, {0, kJustBelowOne, 1, 4}};
  for (const Case& c : cases) {
    Draws d;
    d.add({0, 0.5f, 0, 0, 0, 0});
    for (int q = 1; q <= 16; ++q) d.add({0.5f, 0, 0.5f});  // 7 cruisers, no base, 5 stars
    d.add({c.rowDraw, c.colDraw});
    ScriptedGame game(d, 4);
    model::newGame(game.g);
    const model::GameState& s = game.g.s;
    EXPECT_EQ(game.random.left(), 0u);
    EXPECT_EQ(s.basesTotal, 1.0f);
    for (int row = 1; row <= 4; ++row) {
      for (int col = 1; col <= 4; ++col) {
        const bool chosen = row == c.row && col == c.col;
        EXPECT_EQ(s.galaxy[row][col], chosen ? 715.0f : 705.0f) << row << "," << col;
      }
    }
  }
}

// Seed 3804 draws a level-0 galaxy whose base rolls add up to more than 6, none of which carries
// into the tens digit of its quadrant's code: one base is placed all the same.
TEST(NewGame, AGalaxyWhoseRollsMadeNoBaseGetsOne) {
  TestGame t(3804);
  model::GameState& s = t.g.s;
  s.galaxySize = 4;
  model::newGame(t.g);
  int bases = 0;
  for (int row = 1; row <= 4; ++row) {
    for (int col = 1; col <= 4; ++col) bases += digit(s.galaxy[row][col], 10);
  }
  EXPECT_EQ(bases, 1);
  EXPECT_EQ(s.basesTotal, 1.0f);
}

}  // namespace
