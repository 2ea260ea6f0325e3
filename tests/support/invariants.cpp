// Invariants of the game record between commands.
#include "tests/support/invariants.h"

#include <cmath>
#include <initializer_list>
#include <sstream>

namespace testing_support {

namespace {

// Flags are floats holding exactly 0 or -1; a NaN equals neither and fails here too.
bool isFlag(float f) { return f == 0 || f == -1; }

}  // namespace

// The checks run from the board outwards (sector, ship, flags, quadrant, galaxy) and the first
// failure returns, so a later rule may rely on the earlier ones.
std::string brokenInvariant(const model::GameState& s) {
  std::ostringstream why;
  int ships = 0;
  for (int r = 1; r <= 8; ++r) {
    for (int c = 1; c <= 8; ++c) {
      const float code = s.sector[r][c];
      if (code != 0 && code != 1 && code != 2 && code != 3 && code != 4) {
        why << "sector " << r << "," << c << " holds " << code;
        return why.str();
      }
      if (code == 1) ++ships;
    }
  }
  // Counting over the whole board catches a second ship left behind by a move as well as a lost
  // one. With the count at one, the next check shows that this one cell is where the record puts
  // the ship.
  if (ships != 1) {
    why << ships << " ship cells";
    return why.str();
  }
  if (s.sector[s.shipRow][s.shipCol] != 1) {
    why << "the ship is not at " << s.shipRow << "," << s.shipCol;
    return why.str();
  }
  if (s.gameOver != 0 && s.gameOver != -1 && s.gameOver != -2) return "gameOver is not a code";
  if (!isFlag(s.leftQuadrant) || !isFlag(s.turnDone)) return "a flag is neither -1 nor 0";

  const int n = static_cast<int>(s.galaxySize);
  const auto size = static_cast<float>(n);
  // The quadrant rules index the galaxy by the ship's position, so they apply only while that
  // position lies on the grid.
  const bool inside = s.quadRow >= 1 && s.quadRow <= size && s.quadCol >= 1 && s.quadCol <= size;
  if (inside) {
    int live = 0;
    // A slot counts as live only above zero energy, so destroyed cruisers may stay in the array.
    for (const model::EnemyShip& e : s.enemies) live += e.energy > 0 ? 1 : 0;
    if (static_cast<float>(live) != s.enemiesHere) {
      why << live << " live cruiser slots but enemiesHere is " << s.enemiesHere;
      return why.str();
    }
    // The code packs the three counts into decimal digits: 2 cruisers, 1 base and 5 stars make
    // 215.
    const float code = 100 * s.enemiesHere + 10 * s.basesHere + s.starsHere;
    if (s.galaxy[s.quadRow][s.quadCol] != code) {
      why << "quadrant code " << s.galaxy[s.quadRow][s.quadCol] << " but the counts make " << code;
      return why.str();
    }
  }
  float cruisers = 0;
  for (int r = 1; r <= n; ++r) {
    // The hundreds digit is the cruiser count, so 215 adds floor(2.15) = 2. The sums are small
    // whole numbers, which a float holds exactly, so the comparison below needs no tolerance.
    for (int c = 1; c <= n; ++c) cruisers += std::floor(s.galaxy[r][c] / 100);
  }
  if (cruisers != s.enemiesTotal) {
    why << "the galaxy holds " << cruisers << " cruisers but enemiesTotal is " << s.enemiesTotal;
    return why.str();
  }

  // The message does not tell which value failed; a field added to the record is covered only once
  // it is listed here.
  for (float v : {s.energy, s.fullEnergy, s.torpedoes, s.stardate, s.startDate, s.timeLimit,
                  s.quadRow, s.quadCol, s.shipRow, s.shipCol, s.prevShipRow, s.prevShipCol,
                  s.enemiesTotal, s.enemiesHere, s.basesHere, s.starsHere, s.command, s.course,
                  s.stepRow, s.stepCol, s.warp, s.attackTotal, s.lastHit, s.trackRow,
                  s.trackCol}) {
    if (!std::isfinite(v)) return "a value is not finite";
  }
  for (float v : s.damage) {
    if (!std::isfinite(v)) return "a device state is not finite";
  }
  for (float v : s.screenEnergy) {
    if (!std::isfinite(v)) return "a screen energy is not finite";
  }
  for (const model::EnemyShip& e : s.enemies) {
    if (!std::isfinite(e.energy) || !std::isfinite(e.row) || !std::isfinite(e.col)) {
      return "a cruiser slot is not finite";
    }
  }
  return "";
}

}  // namespace testing_support
