// Computer targeting: the price, the damaged computer, the two target keys with their echoes,
// cancels and re-asks, and the direction of flight it hands to the torpedo.
#include "combat/targeting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::kNormal;
using testing_support::Quadrant;
using testing_support::text;

TEST(ComputerTarget, TheComputerCostsTwoHundredOnceTheShipHasMore) {
  Quadrant q;
  q.g.s.energy = 200;
  combat::computerTarget(q.g);
  EXPECT_EQ(q.text(2, 6, 15), "Energy to low  ");
  EXPECT_EQ(q.cell(2, 6).attr, kAlert);
  EXPECT_EQ(q.g.s.energy, 200.0f);
  EXPECT_EQ(q.g.s.found, 0.0f);
  EXPECT_EQ(q.from(15, 1), "");

  Quadrant rich;
  rich.g.s.energy = 201;
  rich.term.type("11");
  combat::computerTarget(rich.g);
  EXPECT_EQ(rich.g.s.energy, 1.0f);
  EXPECT_EQ(rich.g.s.found, -1.0f);

  Quadrant broken;
  broken.g.s.damage[6] = -1;
  combat::computerTarget(broken.g);
  EXPECT_EQ(broken.text(2, 6, 30), "On board computer is damaged  ");
  EXPECT_EQ(broken.cell(2, 6).attr, kAlert);
  EXPECT_EQ(broken.con.attribute(), kNormal);
  EXPECT_EQ(broken.g.s.energy, 2800.0f);  // paid all the same
  EXPECT_EQ(broken.g.s.found, 0.0f);
}

TEST(ComputerTarget, AKeyThatIsNoDigitOneToNineCancelsAfterPaying) {
  struct Case {
    const char* keys;
    const char* row16;
  } cases[] = {
      {"0", "target located ?"},     {"a", "target located ?"},
      {"\r", "target located ?"},    {"\x1b", "target located ?"},
      {" ", "target located ?"},     {"3x", "target located ?3 -"},
      {"30", "target located ?3 -"}, {"3\x0c", "target located ?3 -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Quadrant q;
    q.term.type(c.keys);
    combat::computerTarget(q.g);
    EXPECT_EQ(q.from(15, 24), "In what sector is");
    EXPECT_EQ(q.from(16, 24), c.row16);
    EXPECT_EQ(q.g.s.found, 0.0f);
    EXPECT_EQ(q.g.s.energy, 2800.0f);
    EXPECT_EQ(q.term.keysLeft(), 0u);
  }
  Quadrant arrow;  // a key without a character code gives the zero character
  arrow.term.press(console::Special::kOther);
  combat::computerTarget(arrow.g);
  EXPECT_EQ(arrow.g.s.found, 0.0f);
  EXPECT_EQ(arrow.from(16, 24), "target located ?");
}

TEST(ComputerTarget, NineOrTheShipsOwnSectorIsAskedAgainAfterBothKeys) {
  Quadrant q;
  q.term.recordWaits(true);
  q.term.type("914453");
  combat::computerTarget(q.g);
  ASSERT_EQ(q.term.waits().size(), 6u);
  // The first 9 is echoed and the column is still read.
  EXPECT_EQ(text(q.term.waits()[1], 16, 24, 19), "target located ?9 -");
  // The re-ask wipes the earlier echo.
  EXPECT_EQ(text(q.term.waits()[2], 16, 24, 29), "target located ?             ");
  EXPECT_EQ(q.from(16, 24), "target located ?5 - 3");
  EXPECT_EQ(q.g.s.targetRow, 5.0f);
  EXPECT_EQ(q.g.s.targetCol, 3.0f);
  EXPECT_EQ(q.g.s.found, -1.0f);
  EXPECT_EQ(q.g.s.energy, 2800.0f);  // one price for all attempts
}

TEST(ComputerTarget, TheStepIsTheUnitVectorTowardsTheTarget) {
  const float diagonal = static_cast<float>(1 / std::sqrt(2.0));
  struct Case {
    const char* keys;
    float row, col;
  } cases[] = {
      {"48", 0, 1},
      {"41", 0, -1},
      {"14", -1, 0},
      {"11", -diagonal, -diagonal},
      {"77", diagonal, diagonal},
      {"18", -0.6f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Quadrant q;
    q.term.type(c.keys);
    combat::computerTarget(q.g);
    EXPECT_EQ(q.g.s.stepRow, c.row);
    EXPECT_EQ(q.g.s.stepCol, c.col);
  }
}

}  // namespace
