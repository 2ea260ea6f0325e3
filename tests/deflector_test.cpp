// The deflector screens: which screen takes the hit, the warnings, the loss on a down screen
// and the re-energize question.
#include "combat/deflector.h"

#include <gtest/gtest.h>

#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::kDanger;
using testing_support::kNormal;
using testing_support::Quadrant;

// A screens game right after the attack subtracted its total from the ship.
void attacked(Quadrant& q, float total, float hit, float energyBefore) {
  q.screens();
  q.g.s.attackTotal = total;
  q.g.s.lastHit = hit;
  q.g.s.energy = energyBefore - total;
}

TEST(DeflectorScreens, TheChosenScreenLosesTheLastHitAndWarns) {
  struct Case {
    float roll;
    int screen;
    float hit;
    float left;
    const char* warning;  // the text at row 2 from column 6
    console::Attr attr;
  } cases[] = {
      {0.0f, 1, 260, -10, "Warning: shield  1  is down", kDanger},
      {0.3f, 2, 150, 100, "", kNormal},
      {0.5f, 3, 250, 0, "Warning: shield  3  is buckling", kAlert},
      {0.99f, 4, 100.5f, 149, "", kNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    Quadrant q;
    attacked(q, 400, c.hit, 400);  // the ship can pay no more than the total: no question
    q.rolls({c.roll});
    combat::deflectorHit(q.g);
    EXPECT_EQ(q.g.s.scratch, float(c.screen));
    EXPECT_EQ(q.g.s.screenEnergy[c.screen], c.left);
    for (int k = 1; k <= 4; ++k) {
      if (k != c.screen) {
        EXPECT_EQ(q.g.s.screenEnergy[k], 250.0f);
      }
    }
    EXPECT_EQ(q.from(2, 6), c.warning);
    if (*c.warning) {
      EXPECT_EQ(q.cell(2, 6).attr, c.attr);
    }
    EXPECT_EQ(q.g.s.energy, 400.0f);  // the total came back
    EXPECT_EQ(q.from(16, 24), "");
    EXPECT_EQ(q.g.s.gameOver, 0.0f);
    EXPECT_EQ(q.con.attribute(), kNormal);
  }
}

TEST(DeflectorScreens, AHitOnADownScreenDestroysTheShip) {
  Quadrant q;
  attacked(q, 50, 50, 2000);
  q.g.s.screenEnergy[3] = -1;
  q.rolls({0.5f});
  combat::deflectorHit(q.g);
  EXPECT_EQ(q.g.s.gameOver, -1.0f);
  EXPECT_EQ(q.from(2, 6), "Deflector screen  3  is down and has been hit!!");
  EXPECT_EQ(q.cell(2, 6).attr, kDanger);
  EXPECT_EQ(q.g.s.screenEnergy[3], -1.0f);
  EXPECT_EQ(q.from(16, 24), "");  // no question follows
  EXPECT_EQ(q.con.attribute(), kNormal);
}

TEST(DeflectorScreens, TheReEnergizeQuestion) {
  struct Case {
    const char* key;
    const char* echo;
    bool recharged;
  } cases[] = {
      {"n", "N", false}, {"N", "N", false}, {"y", "Y", true},    {"Y", "Y", true},
      {"x", "", false},  {"\r", "", false}, {"\x1b", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Quadrant q;
    attacked(q, 300, 20, 2000);
    q.g.s.screenEnergy[2] = -5;
    q.rolls({0});
    q.term.type(c.key);
    combat::deflectorHit(q.g);
    EXPECT_EQ(q.from(16, 24),
              std::string("Do you wish to renergize:") + (*c.echo ? " " : "") + c.echo);
    EXPECT_EQ(q.g.s.keyText, c.key);
    EXPECT_EQ(q.g.s.energy, c.recharged ? 1700.0f : 2000.0f);
    EXPECT_EQ(q.g.s.screenEnergy[1], c.recharged ? 250.0f : 230.0f);
    EXPECT_EQ(q.g.s.screenEnergy[2], c.recharged ? 250.0f : -5.0f);  // a down screen too
  }
  // An arrow key gives the zero character: nothing shown, nothing recharged.
  Quadrant q;
  attacked(q, 300, 20, 2000);
  q.rolls({0});
  q.term.press(console::Special::kLeft);
  combat::deflectorHit(q.g);
  EXPECT_EQ(q.from(16, 24), "Do you wish to renergize:");
  EXPECT_EQ(q.g.s.screenEnergy[1], 230.0f);
}

TEST(DeflectorScreens, NoQuestionWhenTheShipCannotPayMoreThanTheAttack) {
  Quadrant q;
  attacked(q, 300, 20, 300);  // energy back to exactly the total
  q.rolls({0});
  combat::deflectorHit(q.g);  // the scripted terminal has no key: a question would throw
  EXPECT_EQ(q.g.s.energy, 300.0f);
  EXPECT_EQ(q.from(16, 24), "");
}

}  // namespace
