// Photon torpedoes: the refusals, the course prompt, the flight traced on the scan, misses,
// hits on cruisers (with cloaking), stars and bases, the consistency check and the return fire.
#include "combat/torpedoes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/bridge_layout.h"
#include "recovery/trap.h"
#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using model::layout::sectorCell;
using testing_support::Quadrant;

// Draws the short range scan as the status panel shows it, so that the trace can be seen.
void drawScan(Quadrant& q) {
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      q.con.moveTo(sectorCell(i, j));
      q.con.putText(q.g.s.sectorSymbol[q.g.s.sector[i][j]]);
    }
  }
}

// The sectors whose cells the trace blanked, row by row.
std::vector<std::pair<int, int>> blanked(const Quadrant& q) {
  std::vector<std::pair<int, int>> cells;
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      const console::Place cell = sectorCell(i, j);
      if (q.cell(cell.row, cell.column).ch == ' ') cells.emplace_back(i, j);
    }
  }
  return cells;
}

void fire(Quadrant& q, float command, const std::string& keys,
          std::initializer_list<float> rolls = {}) {
  q.g.s.command = command;
  drawScan(q);
  q.term.type(keys);
  q.rolls(rolls);
  recovery::call(q.g, combat::fireTorpedo);
}

using Track = std::vector<std::pair<int, int>>;

TEST(Torpedoes, BrokenTubesOrAnEmptyStockRefuseBothCommands) {
  struct Case {
    float tubes, stock, command;
    const char* message;
  } cases[] = {
      {-1, 10, 4, "Computer cannot use photon tubes  "},
      {-1, 10, 5, "Computer cannot use photon tubes  "},
      {0, 0, 4, "All photon torpedoes expended  "},
      {0, 0, 5, "All photon torpedoes expended  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Quadrant q;
    q.g.s.damage[5] = c.tubes;
    q.g.s.torpedoes = c.stock;
    fire(q, c.command, "");
    EXPECT_EQ(q.text(2, 6, static_cast<int>(std::string(c.message).size())), c.message);
    EXPECT_EQ(q.cell(2, 6).attr, kAlert);
    EXPECT_EQ(q.g.s.energy, 3000.0f);  // the computer was never engaged
    EXPECT_EQ(q.g.s.torpedoes, c.stock);
    EXPECT_EQ(q.g.s.turnDone, 0.0f);
  }
}

TEST(Torpedoes, TheCoursePromptCancelsOnZeroAndAsksAgainOtherwise) {
  struct Case {
    const char* keys;
    const char* row15;  // from column 23; null where refused answers scroll the screen
  } cases[] = {
      {"0\r", " Torpedo Course ? 0"},
      {"\r", " Torpedo Course ?"},
      {"9\r0.5\r0\r", " Torpedo Course ? 0"},
      {"x\r2,3\r1e39\r\x0c\r", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Quadrant q;
    fire(q, 4, c.keys);
    if (c.row15) {
      EXPECT_EQ(q.from(15, 23), c.row15);
    }
    EXPECT_EQ(q.g.s.torpedoes, 10.0f);
    EXPECT_EQ(q.g.s.turnDone, 0.0f);
    EXPECT_EQ(q.term.keysLeft(), 0u);
    EXPECT_EQ(q.term.pauses(), 0);
  }
}

TEST(Torpedoes, TheDiagonalTrackFromTheCentreStaysInTwoSectorsForTwoSteps) {
  Quadrant q;
  fire(q, 4, "8\r");
  // Six samples inside: (5,5), (5,5), (6,6), (7,7), (8,8), (8,8).
  EXPECT_EQ(q.term.pauses(), 6);
  EXPECT_EQ(blanked(q), (Track{{5, 5}, {6, 6}, {7, 7}, {8, 8}}));
  EXPECT_EQ(q.g.s.torpRow, 8.0f);
  EXPECT_EQ(q.g.s.torpCol, 8.0f);
  EXPECT_EQ(q.text(15, 24, 30), "Torpedo Missed                ");
  EXPECT_EQ(q.g.s.torpedoes, 9.0f);
  EXPECT_EQ(q.g.s.turnDone, -1.0f);
}

TEST(Torpedoes, ComputerAimedTrackFromTheCentreToTheCorner) {
  Quadrant q;
  fire(q, 5, "18");
  EXPECT_EQ(q.term.pauses(), 5);
  EXPECT_EQ(blanked(q), (Track{{1, 8}, {2, 6}, {2, 7}, {3, 5}, {3, 6}}));
  EXPECT_EQ(q.g.s.energy, 2800.0f);
  EXPECT_EQ(q.g.s.torpedoes, 9.0f);
  EXPECT_EQ(q.text(15, 24, 14), "Torpedo Missed");
  EXPECT_EQ(q.g.s.turnDone, -1.0f);

  Quadrant cancelled;  // a cancelled target uses no torpedo, though the computer was paid
  fire(cancelled, 5, "0");
  EXPECT_EQ(cancelled.g.s.energy, 2800.0f);
  EXPECT_EQ(cancelled.g.s.torpedoes, 10.0f);
  EXPECT_EQ(cancelled.g.s.turnDone, 0.0f);
}

TEST(Torpedoes, WithTheSensorsOutTheTorpedoFliesUntraced) {
  Quadrant q;
  q.g.s.damage[2] = -1;
  q.star(7, 7);
  fire(q, 4, "8\r");
  EXPECT_EQ(q.term.pauses(), 0);
  EXPECT_TRUE(blanked(q).empty());
  EXPECT_EQ(q.text(15, 24, 14), "Star Destroyed");
  EXPECT_EQ(q.g.s.sector[7][7], model::kEmpty);
}

TEST(Torpedoes, FromTheEdgeStraightOutwardItMissesAtOnceAndTheCruisersFire) {
  Quadrant q;
  q.ship(4, 8);
  q.cruiser(1, 1);
  fire(q, 4, "1\r", {0});
  EXPECT_EQ(q.term.pauses(), 0);
  EXPECT_EQ(q.text(15, 24, 14), "Torpedo Missed");
  EXPECT_EQ(q.text(16, 6, 16), "Gorvath Attack!!");
  EXPECT_EQ(q.g.s.torpedoes, 9.0f);
  EXPECT_LT(q.g.s.energy, 3000.0f);
  EXPECT_EQ(q.g.s.turnDone, -1.0f);
}

TEST(Torpedoes, AKilledCruiserMayLetAnotherCloak) {
  struct Case {
    float roll;   // the cloaking draw
    float shown;  // what the map then holds at (2, 2)
  } cases[] = {{0.15f, model::kEmpty}, {0.0f, model::kCruiser}, {0.99f, model::kCruiser}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.roll);
    Quadrant q;
    q.star(8, 8);
    q.cruiser(4, 6);  // slot 1, the target
    q.cruiser(2, 2);  // slot 2
    q.g.s.enemiesTotal = 20;
    fire(q, 4, "1\r", {c.roll, 0});
    EXPECT_EQ(q.text(15, 24, 30), "Gorvath Destroyed             ");
    EXPECT_EQ(q.g.s.enemies[1].energy, 0.0f);
    EXPECT_EQ(q.g.s.sector[4][6], model::kEmpty);
    EXPECT_EQ(q.g.s.sector[2][2], c.shown);
    EXPECT_EQ(q.g.s.enemies[2].energy, 200.0f);
    EXPECT_EQ(q.g.s.enemiesHere, 1.0f);  // a cloaked cruiser still counts
    EXPECT_EQ(q.g.s.enemiesTotal, 19.0f);
    EXPECT_EQ(q.g.s.galaxy[4][4], 101.0f);
    EXPECT_EQ(q.g.s.energy, std::floor(3000 - float(400 / std::sqrt(8.0))));  // its reply
    EXPECT_EQ(q.g.s.turnDone, -1.0f);
    EXPECT_EQ(q.random.left(), 0u);
  }
}

TEST(Torpedoes, ATorpedoPassesThroughACloakedCruiser) {
  Quadrant q;
  q.cruiser(4, 5);
  q.g.s.sector[4][5] = model::kEmpty;
  q.star(4, 7);
  fire(q, 4, "1\r", {0});
  EXPECT_EQ(q.text(15, 24, 30), "Star Destroyed                ");
  EXPECT_EQ(q.g.s.starsHere, 0.0f);
  EXPECT_EQ(q.g.s.galaxy[4][4], 100.0f);
  EXPECT_EQ(q.g.s.enemies[1].energy, 200.0f);
  EXPECT_EQ(q.g.s.energy, 2600.0f);  // and the cloaked one fires from next door
}

TEST(Torpedoes, TheLastCruiserOfTheQuadrantAndOfTheGalaxy) {
  Quadrant q;
  q.cruiser(4, 6);
  q.g.s.enemiesTotal = 3;
  fire(q, 4, "1\r", {0.5f});  // the cloaking draw still comes
  EXPECT_EQ(q.from(2, 6), "Quadrant Cleared");
  EXPECT_EQ(q.text(15, 24, 17), "Gorvath Destroyed");
  EXPECT_EQ(q.from(16, 1), "");  // the attack that is still called does nothing
  EXPECT_EQ(q.g.s.turnDone, -1.0f);
  EXPECT_EQ(q.g.s.galaxy[4][4], 0.0f);

  Quadrant last;
  last.cruiser(4, 6);
  last.cruiser(2, 2);
  last.g.s.enemiesTotal = 1;
  fire(last, 4, "1\r");  // no cloaking draw, no attack
  EXPECT_EQ(last.g.s.gameOver, -2.0f);
  EXPECT_EQ(last.g.s.enemiesTotal, 0.0f);
  EXPECT_EQ(last.from(2, 1), "");
  EXPECT_EQ(last.from(16, 1), "");
  EXPECT_EQ(last.g.s.turnDone, 0.0f);
}

TEST(Torpedoes, DestroyingTheBaseEndsTheDockingProtectionAtOnce) {
  Quadrant q;
  q.g.s.condition = "DOCKED";
  q.base(4, 5);
  q.cruiser(4, 6);
  fire(q, 4, "1\r", {0});
  EXPECT_EQ(q.text(15, 24, 30), "Star Base Destroyed ...       ");
  EXPECT_EQ(q.text(16, 24, 30), "Congratulations               ");
  EXPECT_EQ(q.g.s.basesHere, 0.0f);
  EXPECT_EQ(q.g.s.condition, " RED  ");
  EXPECT_EQ(q.g.s.galaxy[4][4], 100.0f);
  EXPECT_EQ(q.text(16, 6, 16), "Gorvath Attack!!");
  EXPECT_EQ(q.g.s.energy, 2800.0f);
}

TEST(Torpedoes, ACruiserOnTheMapWithoutASlotIsAFailure) {
  Quadrant q;
  q.cruiser(1, 1);  // would fire, but the failure abandons the command first
  q.g.s.sector[4][6] = model::kCruiser;
  q.g.s.enemiesHere = 2;
  q.g.s.enemiesTotal = 5;
  fire(q, 4, "1\r");
  std::string screen;
  for (int r = 1; r <= 24; ++r) screen += q.row(r);
  EXPECT_NE(screen.find("** Syntax Error, ERR# 5 "), std::string::npos);
  EXPECT_EQ(q.g.s.turnDone, 0.0f);
  EXPECT_EQ(q.g.s.energy, 3000.0f);
}

TEST(Torpedoes, AHitWithNoEnergyLeftLosesTheGame) {
  Quadrant q;
  q.g.s.energy = 0;
  q.star(4, 5);
  fire(q, 4, "1\r");
  EXPECT_EQ(q.g.s.gameOver, -1.0f);
  EXPECT_EQ(q.g.s.turnDone, 0.0f);

  Quadrant miss;  // a miss leaves the test to the next turn's condition check
  miss.g.s.energy = 0;
  fire(miss, 4, "1\r");
  EXPECT_EQ(miss.g.s.gameOver, 0.0f);
  EXPECT_EQ(miss.g.s.turnDone, -1.0f);
}

}  // namespace
