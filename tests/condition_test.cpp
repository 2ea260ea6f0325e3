// The test at the start of every turn: the cruisers left, docking, the condition text and the
// loss when the energy is used up.
#include "bridge/condition.h"

#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace {

using testing_support::TestGame;

// The cases fix the order of the rules. A base in a neighbouring sector, diagonals included, docks
// the ship even with cruisers present; cruisers then outrank low energy, so energy 0 beside two of
// them still reads " RED  ". Docking refills before the energy is tested, which is why -4 survives
// next to a base and ends the game elsewhere.
TEST(Condition, DockingConditionAndEnergyTest) {
  struct Case {
    const char* name;
    float shipRow, shipCol, baseRow, baseCol;  // base 0, 0: none
    float enemiesHere;
    const char* shieldsMode;
    float energy;
    const char* condition;
    float energyAfter;
    float gameOver;
  } cases[] = {
      {"corner base", 1, 1, 2, 2, 0, "", 1000, "DOCKED", 3000, 0},
      {"base two away", 1, 1, 1, 3, 0, "", 1000, "GREEN ", 1000, 0},
      {"far corner, cruisers", 8, 8, 7, 7, 4, "", 500, "DOCKED", 3000, 0},
      {"cruisers", 4, 4, 0, 0, 4, "", 3000, " RED  ", 3000, 0},
      {"a tenth is low", 4, 4, 0, 0, 0, "", 300, "YELLOW", 300, 0},
      {"just above", 4, 4, 0, 0, 0, "", 301, "GREEN ", 301, 0},
      {"a tenth with screens", 4, 4, 0, 0, 0, "Y", 200, "YELLOW", 200, 0},
      {"above with screens", 4, 4, 0, 0, 0, "Y", 201, "GREEN ", 201, 0},
      {"saved by a base", 5, 5, 6, 4, 0, "", -4, "DOCKED", 3000, 0},
      {"saved with screens", 5, 5, 6, 4, 2, "Y", -4, "DOCKED", 2000, 0},
      {"nothing left", 5, 5, 0, 0, 0, "", -4, "YELLOW", -4, -1},
      {"nothing left, cruisers", 5, 5, 5, 7, 2, "", 0, " RED  ", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    model::GameState& s = t.g.s;
    s.shipRow = c.shipRow;
    s.shipCol = c.shipCol;
    s.sector[c.shipRow][c.shipCol] = model::kShip;
    if (c.baseRow > 0) s.sector[c.baseRow][c.baseCol] = model::kBase;
    s.enemiesHere = c.enemiesHere;
    s.shieldsMode = c.shieldsMode;
    // Full energy is lower with screens, and the low mark moves with it: 300 of 3000 and 200 of
    // 2000 are YELLOW, one unit more is GREEN.
    s.fullEnergy = s.shieldsMode == "Y" ? 2000 : 3000;
    s.energy = c.energy;
    s.torpedoes = 3;
    // A negative, an empty, a partial and a full screen: docking brings all four to 250, but only
    // in screens mode. Otherwise they keep these values, even when docked.
    const float screens[] = {-5, 0, 30, 250};
    for (int i = 1; i <= 4; ++i) s.screenEnergy[i] = screens[i - 1];
    bridge::updateCondition(t.g);

    const bool docked = std::string(c.condition) == "DOCKED";
    EXPECT_EQ(s.condition, c.condition);
    EXPECT_EQ(s.energy, c.energyAfter);
    EXPECT_EQ(s.torpedoes, docked ? 10.0f : 3.0f);
    EXPECT_EQ(s.gameOver, c.gameOver);
    EXPECT_EQ(s.fullEnergy, s.shieldsMode == "Y" ? 2000.0f : 3000.0f);
    const bool refilled = docked && s.shieldsMode == "Y";
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.screenEnergy[i], refilled ? 250 : screens[i - 1]);
  }
}

// The second total is written over the first with no clearing between. The field is three wide, so
// 7 comes out as "  7" and leaves no digit of 112.
TEST(Condition, ShowsTheCruisersLeftAfterThereAre) {
  TestGame t;
  t.g.s.energy = 3000;
  for (float total : {112.0f, 7.0f}) {
    t.g.s.enemiesTotal = total;
    bridge::updateCondition(t.g);
  }
  EXPECT_EQ(t.text(3, 15, 3), "  7");
}

}  // namespace
