// Quadrant entry: decoding the code, laying out ship, cruisers, bases and stars in empty
// sectors, and the reseed from the clock before every search.
#include "model/quadrant.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/fixture.h"

namespace {

using testing_support::TestGame;

// How many sectors hold each code.
std::array<int, 5> census(const model::Grid& sector) {
  std::array<int, 5> counts{};
  for (int r = 1; r <= 8; ++r) {
    for (int c = 1; c <= 8; ++c) ++counts.at(static_cast<std::size_t>(sector[r][c]));
  }
  return counts;
}

TEST(EnterQuadrant, LaysOutWhatTheCodeSays) {
  struct Case {
    float galaxySize;
    float quadRow, quadCol;
    float code;
    float enemies, bases, stars;
  } cases[] = {
      {8, 2, 3, 917, 9, 1, 7},
      {8, 8, 8, 510, 5, 1, 0},
      {5, 5, 1, 601, 6, 0, 1},
      {4, 6, 2, 917, 0, 0, 0},  // outside a 4 x 4 galaxy: only the ship
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TestGame t;
    model::GameState& s = t.g.s;
    s.galaxySize = c.galaxySize;
    s.galaxy[c.quadRow][c.quadCol] = c.code;
    s.quadRow = c.quadRow;
    s.quadCol = c.quadCol;
    s.shipRow = 4;
    s.shipCol = 7;
    s.enemyStartEnergy = 200;
    s.enemies[9] = model::EnemyShip{3, 3, 55};  // left from the last quadrant
    for (auto& row : s.sector) row.fill(model::kStar);
    model::enterQuadrant(t.g);

    EXPECT_EQ(s.enemiesHere, c.enemies);
    EXPECT_EQ(s.basesHere, c.bases);
    EXPECT_EQ(s.starsHere, c.stars);
    EXPECT_EQ(s.sector[4][7], model::kShip);
    const std::array<int, 5> expected{64 - 1 - static_cast<int>(c.enemies + c.bases + c.stars), 1,
                                      static_cast<int>(c.enemies), static_cast<int>(c.bases),
                                      static_cast<int>(c.stars)};
    EXPECT_EQ(census(s.sector), expected);
    for (int i = 1; i <= static_cast<int>(c.enemies); ++i) {
      const model::EnemyShip& e = s.enemies[i];
      EXPECT_EQ(e.energy, 200.0f);
      EXPECT_EQ(s.sector[e.row][e.col], model::kCruiser) << "slot " << i;
    }
    if (c.enemies > 0) {
      for (int i = static_cast<int>(c.enemies) + 1; i <= 9; ++i) {
        EXPECT_EQ(s.enemies[i], model::EnemyShip{}) << "slot " << i;
      }
    } else {
      EXPECT_EQ(s.enemies[9], (model::EnemyShip{3, 3, 55}));  // not decoded, not cleared
    }
    EXPECT_EQ(s.command, 1000.0f);
  }
}

TEST(EnterQuadrant, ComingBackLaysTheQuadrantOutAnew) {
  TestGame t;
  model::GameState& s = t.g.s;
  s.galaxySize = 4;
  s.galaxy[1][1] = 815;
  s.quadRow = s.quadCol = 1;
  s.shipRow = s.shipCol = 1;
  s.enemyStartEnergy = 200;
  model::enterQuadrant(t.g);
  const model::Grid first = s.sector;
  for (model::EnemyShip& e : s.enemies) e.energy = e.energy > 0 ? 35 : 0;
  model::enterQuadrant(t.g);  // within the same second of the clock
  EXPECT_EQ(census(s.sector), census(first));
  EXPECT_NE(s.sector, first);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(s.enemies[i].energy, 200.0f);
}

// A generator that gives scripted values and keeps the values it was reseeded with.
struct RecordingRandom : platform::ScriptedRandom {
  using ScriptedRandom::ScriptedRandom;
  void reseed(double value) override { seeds.push_back(value); }
  std::vector<double> seeds;
};

TEST(EnterQuadrant, EachSearchReseedsFromTheClockAndSkipsTakenSectors) {
  TestGame t;
  RecordingRandom random{
      0, 0,            // the cruiser: (1, 1) holds the ship, so again
      0.125f, 0.25f,   // (2, 3)
      0.125f, 0.25f,   // the base: (2, 3) is taken, so again
      0.5f, 0.5f,      // (5, 5)
      0.99999994f, 0,  // the star: (8, 1)
  };
  model::Game g(t.con, random, t.clock, t.files);
  g.s.galaxySize = 8;
  g.s.galaxy[3][3] = 111;
  g.s.quadRow = g.s.quadCol = 3;
  g.s.shipRow = g.s.shipCol = 1;
  g.s.enemyStartEnergy = 200;
  t.clock.set(12 * 3600 + 7 * 60 + 59.5);  // 59.5 seconds round up into the next minute
  model::enterQuadrant(g);
  EXPECT_EQ(random.left(), 0u);
  EXPECT_EQ(random.seeds, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(g.s.sector[2][3], model::kCruiser);
  EXPECT_EQ(g.s.enemies[1], (model::EnemyShip{2, 3, 200}));
  EXPECT_EQ(g.s.sector[5][5], model::kBase);
  EXPECT_EQ(g.s.sector[8][1], model::kStar);
}

}  // namespace
