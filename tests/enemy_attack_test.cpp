// The cruisers' return fire: who fires, in which order, how hard, and where the blow lands.
#include "combat/enemy_attack.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::kNormal;
using testing_support::Quadrant;

TEST(EnemyAttack, NobodyFiresWithoutCruisersOrWhileDocked) {
  for (const char* condition : {" RED  ", "DOCKED"}) {
    SCOPED_TRACE(condition);
    Quadrant q;
    q.g.s.condition = condition;
    combat::enemyAttack(q.g);
    EXPECT_EQ(q.g.s.energy, 3000.0f);
    EXPECT_EQ(q.from(2, 1), "");
    EXPECT_EQ(q.from(16, 1), "");
  }
  // Docked with cruisers present: only the shields message, and no draw at all.
  Quadrant q;
  q.screens();
  q.cruiser(4, 6);
  q.g.s.condition = "DOCKED";
  q.g.s.attackTotal = 7;
  q.g.s.lastHit = 5;
  combat::enemyAttack(q.g);
  EXPECT_EQ(q.text(2, 6, 42), "Star base shields protect the Farstrider  ");
  EXPECT_EQ(q.cell(2, 6).attr, kNormal);
  EXPECT_EQ(q.g.s.energy, 2000.0f);
  EXPECT_EQ(q.g.s.attackTotal, 7.0f);
  EXPECT_EQ(q.g.s.lastHit, 5.0f);
  EXPECT_EQ(q.g.s.screenEnergy[1], 250.0f);
  EXPECT_EQ(q.from(16, 1), "");
}

TEST(EnemyAttack, SlotsFireInOrderAndTheLastHitIsTheHighestSlots) {
  Quadrant q;
  q.cruiser(4, 6);       // slot 1, two sectors away
  q.cruiser(4, 4, -3);   // slot 2, destroyed, in the ship's own sector: skipped
  q.cruiser(4, 4, 0);    // slot 3, empty: skipped
  q.cruiser(5, 5, 100);  // slot 4, diagonally adjacent
  q.g.s.sector[4][4] = model::kShip;
  q.rolls({0.5f, 0.25f});
  combat::enemyAttack(q.g);
  const float first = 200 * 2.5f / 2;
  const float second = static_cast<float>(225 / std::sqrt(2.0));
  EXPECT_EQ(q.g.s.lastHit, second);
  EXPECT_EQ(q.g.s.attackTotal, first + second);
  EXPECT_EQ(q.g.s.energy, std::floor(3000 - (first + second)));
  EXPECT_EQ(q.text(16, 6, 16), "Gorvath Attack!!");
  EXPECT_EQ(q.cell(16, 6).attr, kAlert);
  EXPECT_EQ(q.con.attribute(), kNormal);
  EXPECT_EQ(q.g.s.gameOver, 0.0f);
}

TEST(EnemyAttack, TheHitIsStoredAfterTheProductAndAgainAfterTheDivision) {
  Quadrant q;
  q.cruiser(5, 6);  // distance sqrt 5
  const float r = 0.1234567f;
  q.rolls({r});
  combat::enemyAttack(q.g);
  const float product = static_cast<float>(200.0 * (double(r) + 2));
  const float expected = static_cast<float>(product / std::sqrt(5.0));
  ASSERT_NE(expected, static_cast<float>(200.0 * (double(r) + 2) / std::sqrt(5.0)));
  EXPECT_EQ(q.g.s.lastHit, expected);
}

TEST(EnemyAttack, AFractionalBlowCostsTheNextWholeUnit) {
  struct Case {
    float energy;
    float after;
  } cases[] = {{3000, 2866}, {100, -34}};  // a hit of 133.33
  for (const Case& c : cases) {
    SCOPED_TRACE(c.energy);
    Quadrant q;
    q.cruiser(4, 7);
    q.g.s.energy = c.energy;
    q.rolls({0});
    combat::enemyAttack(q.g);
    EXPECT_EQ(q.g.s.energy, c.after);
    EXPECT_EQ(q.g.s.gameOver, 0.0f);  // deciding the loss is the caller's business
  }
}

TEST(EnemyAttack, ACloakedCruiserInTheShipsSectorEndsTheGame) {
  Quadrant q;
  q.cruiser(4, 6);  // fires first
  q.cruiser(4, 4);  // cloaked in the ship's sector
  q.cruiser(1, 1);  // never gets to fire: there is no roll for it
  q.g.s.sector[4][4] = model::kShip;
  q.rolls({0.5f});
  combat::enemyAttack(q.g);
  EXPECT_EQ(q.g.s.gameOver, -1.0f);
  EXPECT_EQ(q.text(2, 6, 38), "Farstrider landed on cloaked Gorvath  ");
  EXPECT_EQ(q.cell(2, 6).attr, kAlert);
  EXPECT_EQ(q.g.s.energy, 3000.0f);
  EXPECT_EQ(q.from(16, 1), "");
  EXPECT_EQ(q.con.attribute(), kNormal);
}

TEST(EnemyAttack, ScreensTakeTheBlowAndTheEnergyIsWholeAfterwards) {
  Quadrant q;
  q.screens();
  q.cruiser(4, 7);  // hit 133.33
  q.rolls({0, 0.5f});
  q.term.type("y");
  combat::enemyAttack(q.g);
  EXPECT_EQ(q.g.s.screenEnergy[3], 250.0f);  // hit, then re-energized
  EXPECT_EQ(q.g.s.energy, std::floor(2000 - q.g.s.attackTotal));
  EXPECT_EQ(q.text(16, 24, 27), "Do you wish to renergize: Y");
}

TEST(EnemyAttack, CruisersCountedButNoneAliveStillShowTheBannerAndAskTheScreens) {
  Quadrant q;
  q.screens();
  q.g.s.enemiesHere = 1;
  q.g.s.lastHit = 0;
  q.rolls({0});
  q.term.type("n");
  combat::enemyAttack(q.g);
  EXPECT_EQ(q.g.s.attackTotal, 0.0f);
  EXPECT_EQ(q.text(16, 6, 16), "Gorvath Attack!!");
  EXPECT_EQ(q.text(16, 24, 27), "Do you wish to renergize: N");
  EXPECT_EQ(q.g.s.energy, 2000.0f);
}

}  // namespace
