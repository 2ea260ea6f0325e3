// Warp moves: the course geometry, the prompts, the cruisers' first fire, repairs and side
// events, the charges, the deadline, blocking, arrival and the jump to another quadrant.
#include "course/course.h"
#include "ship/navigation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::kNormal;
using testing_support::Quadrant;

// Course 1 points along increasing columns and each whole course turns an eighth anticlockwise on
// the screen. Rows grow downwards, so the row step is minus the sine: course 3 gives row -1,
// course 7 gives row +1. Fractions lie between, as 2.5 does between the diagonal and straight up.
TEST(CourseToStep, WholeCoursesPointAlongTheRose) {
  struct Case {
    float course;
    double row;
    double col;
  } cases[] = {{1, 0, 1},
               {2, -0.70710678, 0.70710678},
               {3, -1, 3.14e-7},
               {4, -0.70710678, -0.70710678},
               {5, -6.28e-7, -1},
               {6, 0.70710678, -0.70710678},
               {7, 1, -9.42e-7},
               {8, 0.70710678, 0.70710678},
               {2.5, -0.92387953, 0.38268343}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.course);
    Quadrant q;
    q.g.s.course = c.course;
    course::courseToStep(q.g);
    // The near-zero components are the few ten-millionths of the six-place constant.
    EXPECT_NEAR(q.g.s.stepRow, c.row, std::abs(c.row) < 0.1 ? 2e-8 : 1e-6);
    EXPECT_NEAR(q.g.s.stepCol, c.col, std::abs(c.col) < 0.1 ? 2e-8 : 1e-6);
  }
}

// The game takes its sines and cosines from no maths library; every course the player can type
// (each single-precision number from 1 up to 9) steps exactly as with the system's.
TEST(CourseToStep, EveryCourseStepsAsWithTheSystemsSineAndCosine) {
  Quadrant q;
  // The constant is a float widened to double, and the angle is worked out in double; only the
  // final sine and cosine are rounded to float. Using a more exact pi/4 here would change the
  // near-zero steps.
  const double eighth = double(0.785398f);
  long differ = 0;
  float first = 0;
  // nextafter visits each float once: 3 x 2^23 of them from 1 up to 8, and 2^20 from 8 up to 9,
  // about 26 million calls.
  for (float c = 1.0f; c < 9.0f; c = std::nextafter(c, 10.0f)) {
    q.g.s.course = c;
    course::courseToStep(q.g);
    const double a = double(c) * eighth - eighth;
    // Equality treats 0 and -0 as the same, so the sign bit of the row step is compared
    // separately. At course 1 the angle is exactly 0 and minus its sine is -0.
    if (q.g.s.stepCol != static_cast<float>(std::cos(a)) ||
        q.g.s.stepRow != static_cast<float>(-std::sin(a)) ||
        std::signbit(q.g.s.stepRow) != std::signbit(-std::sin(a))) {
      if (differ++ == 0) first = c;
    }
  }
  EXPECT_EQ(differ, 0) << "the first at course " << first;
}

// Course and warp typed at the prompts, then the move; `rolls` are the draws it may make.
void move(Quadrant& q, const std::string& keys, std::initializer_list<float> rolls = {0.9f}) {
  // Keys and draws must both be queued before navigate runs, because it consumes them as it goes.
  // The default single draw of 0.9 is the one for a side event, and is high enough that none
  // happens.
  q.term.type(keys);
  q.rolls(rolls);
  ship::navigate(q.g);
}

// 9 is refused although 8.99 is a valid course, so the range is 1 up to but not including 9, with
// 0 as the way out. The empty roll list fits a cancelled move, which costs no energy, date or
// turn.
TEST(Navigate, CourseZeroCancelsAndBadCoursesAreAskedAgain) {
  Quadrant q;
  move(q, "9\r0.5\r-1\r0\r", {});
  EXPECT_EQ(q.from(15, 23), " Enter Course ? 0");
  EXPECT_EQ(q.g.s.energy, 3000.0f);
  EXPECT_EQ(q.g.s.stardate, 2000.0f);
  EXPECT_EQ(q.g.s.turnDone, 0.0f);
  EXPECT_EQ(q.g.s.leftQuadrant, 0.0f);
  EXPECT_EQ(q.g.s.sector[4][4], model::kShip);
  EXPECT_EQ(q.term.keysLeft(), 0u);
}

TEST(Navigate, AnyInputAtThePromptsIsAnsweredWithoutACrash) {
  Quadrant q;
  q.term.type("abc\r3,4\r1e39\r\x0c\x07");
  q.term.press(console::Special::kLeft).press(console::Special::kOther);
  q.term.type("\r");  // empty: cancels
  ship::navigate(q.g);
  std::string screen;
  for (int r = 1; r <= 24; ++r) screen += q.row(r) + "\n";
  EXPECT_NE(screen.find("Redo from start"), std::string::npos);
  EXPECT_NE(screen.find("Overflow"), std::string::npos);
  EXPECT_EQ(q.g.s.course, 0.0f);
  EXPECT_EQ(q.g.s.turnDone, 0.0f);
  EXPECT_EQ(q.term.keysLeft(), 0u);

  // The same at the warp prompt, then a valid warp.
  Quadrant w;
  // After the course, x, 9, -1 and 1e39 are each turned down and the empty answer is taken as warp
  // 0, which is raised to 0.13. That is just over one sector (0.13 x 8 = 1.04), so the ship
  // reaches column 5.
  move(w, "1\rx\r9\r-1\r1e39\r\r");
  EXPECT_EQ(w.g.s.warp, 0.13f);
  EXPECT_EQ(w.g.s.shipCol, 5.0f);
  EXPECT_EQ(w.term.keysLeft(), 0u);
}

// A warp out of range keeps the course already typed. Zero does not cancel here as it does at the
// course prompt: it is a valid warp that moves the ship one sector.
TEST(Navigate, TheWarpPromptAloneIsRepeated) {
  Quadrant q;
  move(q, "1\r9\r-0.5\r0\r");
  EXPECT_EQ(q.from(16, 23), "       Warp   ? 0");
  EXPECT_EQ(q.g.s.course, 1.0f);
  EXPECT_EQ(q.g.s.shipCol, 5.0f);
}

// Warp 1 is eight sectors, and each sector costs 2 units: warp 0.375 is 3 steps and costs 6. Warps
// 0 and 0.1 still make one step for 2. On course 7 the tiny negative column step leaves the ship
// just under column 4, and it must still land in column 4, not 3.
TEST(Navigate, ArrivesInsideTheQuadrant) {
  struct Case {
    const char* keys;
    float row, col;
    float cost;
  } cases[] = {
      {"1\r0\r", 4, 5, 2},    {"1\r0.1\r", 4, 5, 2},     {"7\r.5\r", 8, 4, 8},
      {"8\r0.25\r", 5, 5, 4}, {"2.5\r0.375\r", 1, 5, 6}, {"1\r0.5\r", 4, 8, 8},
      {"8.99\r0\r", 4, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Quadrant q;
    move(q, c.keys);
    EXPECT_EQ(q.g.s.shipRow, c.row);
    EXPECT_EQ(q.g.s.shipCol, c.col);
    EXPECT_EQ(q.g.s.sector[c.row][c.col], model::kShip);
    EXPECT_EQ(q.g.s.sector[4][4], model::kEmpty);
    EXPECT_EQ(q.g.s.prevShipRow, 4.0f);
    EXPECT_EQ(q.g.s.prevShipCol, 4.0f);
    EXPECT_EQ(q.g.s.energy, 3000 - c.cost);
    EXPECT_EQ(q.g.s.stardate, 2001.0f);
    EXPECT_EQ(q.g.s.turnDone, -1.0f);
    EXPECT_EQ(q.g.s.leftQuadrant, 0.0f);
  }
}

// The ship stops in the last free sector, while the message names the obstacle's sector. In the
// first case it cannot move at all, yet the date advances and the turn is used up.
TEST(Navigate, AnObjectBlocksTheShipInFrontOfIt) {
  struct Case {
    float code, row, col;  // the obstacle
    const char* keys;
    float endRow, endCol;
    const char* sector;  // row 16 from column 24
  } cases[] = {
      {model::kStar, 4, 5, "1\r1\r", 4, 4, "Sector  4  -  5            "},
      {model::kBase, 4, 7, "1\r1\r", 4, 6, "Sector  4  -  7            "},
      {model::kStar, 6, 6, "8\r1\r", 5, 5, "Sector  6  -  6            "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Quadrant q;
    q.g.s.sector[c.row][c.col] = c.code;
    move(q, c.keys);
    EXPECT_EQ(q.text(15, 24, 30), "Farstrider blocked at         ");
    EXPECT_EQ(q.text(16, 24, 28), std::string(c.sector) + " ");
    EXPECT_EQ(q.g.s.shipRow, c.endRow);
    EXPECT_EQ(q.g.s.shipCol, c.endCol);
    EXPECT_EQ(q.g.s.sector[c.endRow][c.endCol], model::kShip);
    EXPECT_EQ(q.g.s.sector[c.row][c.col], c.code);
    EXPECT_EQ(q.g.s.energy, 3000 - 16.0f);  // charged as for the whole move
    EXPECT_EQ(q.g.s.stardate, 2001.0f);
    EXPECT_EQ(q.g.s.turnDone, -1.0f);
  }
}

// The quadrant changes by the warp distance and is then held within 1 to 8, whatever the galaxy's
// size: from column 4, warp 2 gives 6 even in a 4 x 4 galaxy, and warp 8 gives 12, cut to 8.
TEST(Navigate, CrossingTheEdgeJumpsByTheWholeWarpDistance) {
  struct Case {
    float size;
    float quadRow, quadCol, shipRow, shipCol;
    const char* keys;
    float newRow, newCol;
    float cost;
  } cases[] = {
      {8, 4, 4, 1, 4, "3\r0\r", 3, 4, 2},  // leaves at once for the quadrant above
      {8, 1, 4, 1, 4, "3\r0\r", 1, 4, 2},  // bounded back to the same quadrant
      {8, 8, 2, 8, 3, "7\r0\r", 8, 2, 2},
      {4, 2, 4, 4, 4, "1\r2\r", 2, 6, 32},  // beyond a 4 x 4 galaxy
      {4, 2, 4, 4, 4, "1\r8\r", 2, 8, 128},
      {8, 4, 1, 4, 1, "5\r8\r", 4, 1, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.keys << " from quadrant " << c.quadRow << "-" << c.quadCol);
    Quadrant q;
    q.g.s.galaxySize = c.size;
    q.g.s.quadRow = c.quadRow;
    q.g.s.quadCol = c.quadCol;
    q.ship(c.shipRow, c.shipCol);
    // The first draw settles the side event; the other two pick the arrival sector, row before
    // column: 0.5 x 8 + 1 = 5 and 0.25 x 8 + 1 = 3.
    move(q, c.keys, {0.9f, 0.5f, 0.25f});
    EXPECT_EQ(q.g.s.quadRow, c.newRow);
    EXPECT_EQ(q.g.s.quadCol, c.newCol);
    EXPECT_EQ(q.g.s.shipRow, 5.0f);  // a random arrival sector
    EXPECT_EQ(q.g.s.shipCol, 3.0f);
    EXPECT_EQ(q.g.s.sector[c.shipRow][c.shipCol], model::kEmpty);
    EXPECT_EQ(q.g.s.energy, 3000 - c.cost);
    // A jump is reported through leftQuadrant, with turnDone left at 0; a move that ends inside
    // the quadrant sets the two the other way round.
    EXPECT_EQ(q.g.s.leftQuadrant, -1.0f);
    EXPECT_EQ(q.g.s.turnDone, 0.0f);
  }
}

TEST(Navigate, AMovePastTheDeadlineLosesTheGame) {
  for (float before : {2039.0f, 2040.0f}) {  // the deadline is 2000 + 40
    SCOPED_TRACE(before);
    Quadrant q;
    q.g.s.stardate = before;
    move(q, "1\r0\r");
    EXPECT_EQ(q.g.s.stardate, before + 1);
    EXPECT_EQ(q.g.s.energy, 2998.0f);
    // Reaching 2040 is still in time; 2041 is too late. By then the energy has been charged and
    // the ship taken off the sector map, so its old sector is empty although its stored position
    // has not changed.
    if (before == 2040) {
      EXPECT_EQ(q.g.s.gameOver, -1.0f);
      EXPECT_EQ(q.g.s.shipCol, 4.0f);
      EXPECT_EQ(q.g.s.sector[4][4], model::kEmpty);
      EXPECT_EQ(q.g.s.turnDone, 0.0f);
    } else {
      EXPECT_EQ(q.g.s.gameOver, 0.0f);
      EXPECT_EQ(q.g.s.shipCol, 5.0f);
    }
  }
}

// Warp 0.21 is refused and the entry starts again from the course, which is why the keys hold a
// second 1. An ordinary bad warp repeats just the warp prompt.
TEST(Navigate, DamagedEnginesAllowWarpPointTwoAtMost) {
  Quadrant q;
  q.g.s.damage[1] = -2;
  move(q, "1\r0.21\r1\r0.2\r");
  EXPECT_EQ(q.from(2, 6), "Warp engines damaged, max speed = warp .2");
  EXPECT_EQ(q.cell(2, 6).attr, kAlert);
  EXPECT_EQ(q.con.attribute(), kNormal);
  EXPECT_EQ(q.g.s.shipCol, 5.0f);
  EXPECT_EQ(q.g.s.damage[1], -1.0f);  // one move's repair
  EXPECT_EQ(q.term.keysLeft(), 0u);
}

TEST(Navigate, CruisersFireBeforeTheShipMoves) {
  Quadrant q;
  q.cruiser(4, 6);
  q.g.s.sector[4][5] = model::kStar;  // blocked at the first step: the fire still came
  // The draw of 0 belongs to the cruiser's shot, which takes 200; 0.9 is then the side event's
  // draw. The blocked move still costs its full 16.
  move(q, "1\r1\r", {0, 0.9f});
  EXPECT_EQ(q.text(16, 6, 16), "Gorvath Attack!!");
  EXPECT_EQ(q.g.s.energy, 3000 - 200 - 16.0f);
  EXPECT_EQ(q.g.s.turnDone, -1.0f);

  // Fire that leaves no energy ends the game before anything else happens.
  Quadrant f;
  f.cruiser(4, 6);
  f.g.s.energy = 200;
  // One draw is enough here: the game ends at zero energy before the side event, the date change
  // or the move.
  move(f, "1\r1\r", {0});
  EXPECT_EQ(f.g.s.gameOver, -1.0f);
  EXPECT_EQ(f.g.s.energy, 0.0f);
  EXPECT_EQ(f.g.s.stardate, 2000.0f);
  EXPECT_EQ(f.g.s.sector[4][4], model::kShip);

  // Without cruisers there is no energy test before the move.
  Quadrant e;
  e.g.s.energy = 0;
  move(e, "1\r0\r");
  EXPECT_EQ(e.g.s.gameOver, 0.0f);
  EXPECT_EQ(e.g.s.energy, -2.0f);
  EXPECT_EQ(e.g.s.turnDone, -1.0f);
}

// The first draw brings an event at 0.2 or below. The second picks the device, as int(7 x draw) +
// 1; the third makes a storm up to 0.4 and a truce above; the fourth sets the size, int(4 x draw)
// + 1. Ordinary repair of one comes first: device 3 goes from -2 to -1, then a storm of 1 returns
// it to -2. A truce stops at 0, and passes from an undamaged device to a damaged one: 0.9 picks 7,
// but device 2 is mended.
TEST(Navigate, StormsAndTrucesAfterTheRepair) {
  using Damage = std::array<float, 7>;
  struct Case {
    std::vector<float> rolls;
    Damage before, after;
    const char* message;
    console::Attr attr;
  } cases[] = {
      {{0.21f}, {0, -3, 0, 0, 0, 0, 0}, {0, -2, 0, 0, 0, 0, 0}, "", kNormal},
      {{0.2f, 0, 0.4f, 0.99f},
       {},
       {-4, 0, 0, 0, 0, 0, 0},
       "Space storm, WARP ENGINES damaged",
       kAlert},
      {{0.1f, 0.3f, 0.1f, 0},
       {0, 0, -2, 0, 0, 0, 0},
       {0, 0, -2, 0, 0, 0, 0},
       "Space storm, L.R. SENSOR  damaged",
       kAlert},
      {{0.1f, 0.5f, 0.5f}, {}, {}, "", kNormal},  // a truce with nothing to repair
      {{0.1f, 0.9f, 0.41f, 0},
       {0, -5, 0, 0, 0, 0, 0},
       {0, -3, 0, 0, 0, 0, 0},
       "Truce, S.R. SENSOR  being repaired",
       kNormal},
      {{0.1f, 0.6f, 0.9f, 0.99f},
       {0, 0, 0, 0, -2, -3, 0},
       {0, 0, 0, 0, 0, -2, 0},
       "Truce, PHOTON TUBES being repaired",
       kNormal},
      {{0.1f, 0.99f, 0, 0.5f},
       {},
       {0, 0, 0, 0, 0, 0, -3},
       "Space storm, Damaged Report damaged",
       kAlert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Quadrant q;
    // Devices are numbered from 1 in the game state, while the table's arrays start at 0.
    for (int k = 1; k <= 7; ++k) q.g.s.damage[k] = c.before[k - 1];
    q.term.type("1\r0\r");
    for (float r : c.rolls) q.random.push(r);
    ship::navigate(q.g);
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(q.g.s.damage[k], c.after[k - 1]) << "device " << k;
    EXPECT_EQ(q.from(2, 6), c.message);
    EXPECT_EQ(q.cell(2, 6).attr, c.attr);
    // An empty queue shows that the case used exactly its listed draws: one without an event,
    // three for a truce with nothing to mend, four otherwise.
    EXPECT_EQ(q.random.left(), 0u);
    EXPECT_EQ(q.g.s.turnDone, -1.0f);
  }
}

}  // namespace
