// Phasers: the amount prompt, cancels and re-asks, the full amount against every cruiser,
// kills with their bookkeeping, the cleared quadrant, the win, and the return fire.
#include "combat/phasers.h"

#include <gtest/gtest.h>

#include "recovery/trap.h"
#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::kDanger;
using testing_support::kNormal;
using testing_support::Quadrant;

// Keys and rolls are queued before the command runs, because it reads both while it is running.
// The rolls must be given in the order in which the command draws them.
void fire(Quadrant& q, const std::string& keys, std::initializer_list<float> rolls = {}) {
  q.term.type(keys);
  q.rolls(rolls);
  // Going through recovery::call lets a failure inside the command end as a message on the screen,
  // which the test with 1e39 relies on, instead of escaping into the test.
  recovery::call(q.g, combat::firePhasers);
}

TEST(Phasers, DisabledControlRefusesWithoutAPrompt) {
  Quadrant q;
  // A negative damage entry marks the device as out of order; entry 4 belongs to the phasers.
  q.g.s.damage[4] = -1;
  fire(q, "");
  EXPECT_EQ(q.text(2, 6, 28), "Phaser control is disabled  ");
  EXPECT_EQ(q.cell(2, 6).attr, kAlert);
  EXPECT_EQ(q.from(15, 1), "");
  EXPECT_EQ(q.g.s.turnDone, 0.0f);
}

TEST(Phasers, AnAnswerThatIsNoPositiveNumberCancels) {
  for (const char* answer : {"", "abc", "0", "-5", "   ", "\x0c\x1b", ",7"}) {
    SCOPED_TRACE(answer);
    Quadrant q;
    q.cruiser(4, 5);
    // A cursor key waits ahead of the typed answer and must not alter the outcome.
    q.term.press(console::Special::kLeft);
    fire(q, std::string(answer) + "\r");
    EXPECT_EQ(q.text(15, 24, 19), "Of 3000 units fire ");
    EXPECT_EQ(q.g.s.energy, 3000.0f);
    EXPECT_EQ(q.g.s.enemies[1].energy, 200.0f);
    EXPECT_EQ(q.g.s.turnDone, 0.0f);
    EXPECT_EQ(q.g.s.gameOver, 0.0f);
  }
}

TEST(Phasers, MoreThanTheShipHasIsAskedAgainAndTheWholeEnergyIsAccepted) {
  Quadrant q;
  q.g.s.energy = 500;
  // 600 exceeds the 500 units left, so the prompt comes back. The second answer equals the whole
  // store, which is allowed, and its blanks are kept in keyText but ignored in the number.
  fire(q, "600\r 500 \r");
  EXPECT_EQ(q.from(15, 24), "Of  500 units fire  500");
  EXPECT_EQ(q.g.s.keyText, " 500 ");
  EXPECT_EQ(q.g.s.trackRow, 500.0f);
  EXPECT_EQ(q.g.s.energy, 0.0f);
  EXPECT_EQ(q.g.s.gameOver, -1.0f);  // nothing to shoot at, and no energy left
}

TEST(Phasers, ANumberBeyondTheRangeOfARealAbandonsTheCommand) {
  Quadrant q;
  q.cruiser(4, 5);
  fire(q, "1e39\r");
  EXPECT_EQ(q.text(16, 1, 24), "** Syntax Error, ERR# 6 ");
  EXPECT_EQ(q.g.s.energy, 3000.0f);
  EXPECT_EQ(q.g.s.enemies[1].energy, 200.0f);
  EXPECT_EQ(q.g.s.turnDone, 0.0f);
}

TEST(Phasers, WithoutCruisersTheEnergyIsSimplySpent) {
  Quadrant q;
  fire(q, "10.5\r");
  // The fraction survives here, whereas return fire rounds the remaining energy down.
  EXPECT_EQ(q.g.s.energy, 2989.5f);
  EXPECT_EQ(q.g.s.turnDone, -1.0f);
}

TEST(Phasers, EveryCruiserTakesAHitFromTheWholeAmount) {
  Quadrant q;
  q.star(1, 1);
  q.cruiser(4, 5);          // adjacent in line: 100 always destroys it
  q.cruiser(4, 6, 150.3f);  // two away: never destroyed by 100
  // Set after the cruisers are placed, since each cruiser() call adds one to this total.
  q.g.s.enemiesTotal = 30;
  // The first two rolls go to the hits on the two cruisers, the third to the survivor's reply.
  fire(q, "100\r", {0, 0.999f, 0});
  EXPECT_EQ(q.g.s.enemies[1].energy, 0.0f);  // 200 - 200
  EXPECT_EQ(q.g.s.sector[4][5], model::kEmpty);
  EXPECT_EQ(q.g.s.enemies[2].energy, 150.3f);  // untouched by a hit that did not destroy it
  EXPECT_EQ(q.g.s.enemiesHere, 1.0f);
  EXPECT_EQ(q.g.s.enemiesTotal, 29.0f);
  // The code was 201 and loses one cruiser: 100 x 1 + 10 x 0 + 1 star.
  EXPECT_EQ(q.g.s.galaxy[4][4], 101.0f);
  // The survivor fires back: 150.3 x 2 / 2.
  EXPECT_EQ(q.text(16, 6, 16), "Gorvath Attack!!");
  // 3000 - 100 - 150.3 is 2749.7, which is rounded down to 2749.
  EXPECT_EQ(q.g.s.energy, std::floor(3000 - 100 - 150.3f));
  EXPECT_EQ(q.g.s.turnDone, -1.0f);
  EXPECT_EQ(q.random.left(), 0u);
}

TEST(Phasers, TheLastCruiserOfTheQuadrantClearsItWithoutReturnFire) {
  Quadrant q;
  q.base(8, 8);
  q.cruiser(4, 5);
  q.g.s.enemiesTotal = 10;
  // One roll is planned, for the hit. A reply would need another draw, and the generator fails the
  // test on an unplanned one.
  fire(q, "100\r", {0.5f});
  EXPECT_EQ(q.from(2, 6), "Quadrant Cleared");
  EXPECT_EQ(q.cell(2, 6).attr, kNormal);
  EXPECT_EQ(q.g.s.galaxy[4][4], 10.0f);
  EXPECT_EQ(q.g.s.enemiesTotal, 9.0f);
  EXPECT_EQ(q.g.s.turnDone, -1.0f);
  EXPECT_EQ(q.g.s.energy, 2900.0f);
  EXPECT_EQ(q.from(16, 1), "");
}

TEST(Phasers, TheLastCruiserOfTheGalaxyWinsEvenWithTheLastUnit) {
  Quadrant q;
  q.cruiser(4, 5);
  q.g.s.energy = 100;
  fire(q, "100\r", {0});
  // The win has to be decided before the empty store is looked at, or spending the last 100 units
  // would give -1, a loss.
  EXPECT_EQ(q.g.s.gameOver, -2.0f);
  EXPECT_EQ(q.g.s.enemiesTotal, 0.0f);
  EXPECT_EQ(q.g.s.galaxy[4][4], 0.0f);
  EXPECT_EQ(q.from(2, 1), "");
  EXPECT_EQ(q.g.s.turnDone, 0.0f);
}

TEST(Phasers, ACloakedCruiserInTheShipsSectorEndsTheGame) {
  Quadrant q;
  q.cruiser(4, 4);
  // cruiser() has just overwritten this sector, so the ship's mark is put back on top of it.
  q.g.s.sector[4][4] = model::kShip;
  // No rolls are planned: the shared sector must be noticed before a hit is drawn, though after
  // the 50 units are spent.
  fire(q, "50\r");
  EXPECT_EQ(q.text(2, 6, 37), "Farstrider landed on cloaked Gorvath ");
  EXPECT_EQ(q.cell(2, 6).attr, kDanger);
  EXPECT_EQ(q.con.attribute(), kNormal);
  EXPECT_EQ(q.g.s.gameOver, -1.0f);
  EXPECT_EQ(q.g.s.energy, 2950.0f);
}

TEST(Phasers, ReturnFireThatEmptiesTheShipLosesTheGame) {
  Quadrant q;
  q.g.s.energy = 300;
  q.cruiser(4, 6);
  // The distance is 2, so a roll of 0 makes the hit 100 x 2 / 2 = 100, short of 200. The reply is
  // 200 x 2 / 2 = 200, exactly what 300 - 100 leaves, and reaching zero already loses.
  fire(q, "100\r", {0, 0});  // the hit of 100 leaves it; its reply of 200 takes the rest
  EXPECT_EQ(q.g.s.enemies[1].energy, 200.0f);
  EXPECT_EQ(q.g.s.energy, 0.0f);
  EXPECT_EQ(q.g.s.gameOver, -1.0f);
}

}  // namespace
