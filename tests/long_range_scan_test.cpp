// The long range scan: the 3 x 3 block of quadrant codes around the ship, zeros outside the
// galaxy, and the refusal with the sensor out of order.
#include "ship/long_range_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/quadrant_fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::Quadrant;

// Every cell of the stored table holds a code, also beyond the galaxy's size, as after an
// earlier, larger game: code 100 x (row) + 10 x (col mod 2) + col.
float codeAt(int row, int col) { return float(100 * row + 10 * (col % 2) + col); }

TEST(LongRangeScan, ShowsTheBlockAroundTheShipWithZerosOutsideTheGalaxy) {
  using Grid = std::array<const char*, 3>;  // rows 9, 10, 11 from column 38
  struct Case {
    float size, quadRow, quadCol;
    Grid rows;
  } cases[] = {
      {8, 1, 1, {":  0:  0:  0:", ":  0:111:102:", ":  0:211:202:"}},
      {8, 5, 3, {":402:413:404:", ":502:513:504:", ":602:613:604:"}},
      {8, 8, 8, {":717:708:  0:", ":817:808:  0:", ":  0:  0:  0:"}},
      {4, 4, 4, {":313:304:  0:", ":413:404:  0:", ":  0:  0:  0:"}},
      {4, 6, 2, {":  0:  0:  0:", ":  0:  0:  0:", ":  0:  0:  0:"}},  // beyond by warp
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << ": " << c.quadRow << "-" << c.quadCol);
    Quadrant q;
    for (int r = 1; r <= 8; ++r) {
      for (int col = 1; col <= 8; ++col) q.g.s.galaxy[r][col] = codeAt(r, col);
    }
    q.g.s.galaxySize = c.size;
    q.g.s.quadRow = c.quadRow;
    q.g.s.quadCol = c.quadCol;
    for (int r = 9; r <= 11; ++r) {
      q.con.moveTo(r, 38);
      q.con.putText(":   :   :   :");
    }
    ship::longRangeScan(q.g);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(q.text(9 + k, 38, 13), c.rows[k]) << "row " << 9 + k;
    EXPECT_EQ(q.from(2, 1), "");
    EXPECT_EQ(q.g.s.turnDone, 0.0f);
    EXPECT_EQ(q.g.s.energy, 3000.0f);
  }
}

TEST(LongRangeScan, ACleanedOutQuadrantShowsZero) {
  Quadrant q;
  q.g.s.galaxy[4][5] = 0;
  q.g.s.galaxy[4][3] = 7;
  ship::longRangeScan(q.g);
  EXPECT_EQ(q.text(10, 39, 11), "  7   0   0");  // the ship's own quadrant holds only the ship
}

TEST(LongRangeScan, ADamagedSensorOnlyReports) {
  Quadrant q;
  q.g.s.damage[3] = -2;
  q.g.s.galaxy[4][4] = 915;
  ship::longRangeScan(q.g);
  EXPECT_EQ(q.text(2, 6, 35), "Long range sensors are inoperable  ");
  EXPECT_EQ(q.cell(2, 6).attr, kAlert);
  for (int r = 9; r <= 11; ++r) EXPECT_EQ(q.from(r, 1), "");
}

}  // namespace
