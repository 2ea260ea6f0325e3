// The test at the start of every turn: the count of cruisers left, docking next to a star
// base, the condition text that the panel shows and the cruisers' fire consults, and the loss
// when the ship's energy is used up.
#include "bridge/condition.h"

#include <algorithm>

#include "model/bridge_layout.h"

namespace bridge {

namespace {

// A star base in one of the up to eight sectors around the ship, searched row by row.
bool baseAdjacent(const model::GameState& s) {
  const float top = std::max(s.shipRow - 1, 1.0f);
  const float bottom = std::min(s.shipRow + 1, 8.0f);
  const float left = std::max(s.shipCol - 1, 1.0f);
  const float right = std::min(s.shipCol + 1, 8.0f);
  for (float row = top; row <= bottom; row = row + 1) {
    for (float col = left; col <= right; col = col + 1) {
      if (s.sector[row][col] == model::kBase) return true;
    }
  }
  return false;
}

}  // namespace

void updateCondition(Game& g) {
  model::GameState& s = g.s;
  g.con.moveTo(model::layout::kCruisersLeft);
  g.con.putField("###", s.enemiesTotal);

  // Docking refills energy and torpedoes (and the screens) on every turn that starts beside a
  // base; it repairs nothing.
  if (baseAdjacent(s)) {
    s.condition = "DOCKED";
    if (s.shieldsMode == "Y") {
      for (float& screen : s.screenEnergy) screen = model::kScreenFull;
      s.energy = model::kEnergyScreens;
    } else {
      s.energy = model::kEnergyPlain;
    }
    s.torpedoes = model::kTorpedoStock;
  } else if (s.enemiesHere > 0) {
    s.condition = " RED  ";
  } else if (static_cast<double>(s.fullEnergy) * static_cast<double>(0.1f) >
             static_cast<double>(s.energy)) {
    // The tenth is the single-precision 0.1, a shade above a tenth, and the product is not
    // rounded back: exactly a tenth of the full energy already counts as low.
    s.condition = "YELLOW";
  } else {
    s.condition = "GREEN ";
  }

  // Docking comes first: a ship that arrives beside a base with nothing left is saved.
  if (s.energy <= 0) s.gameOver = model::kLost;
}

}  // namespace bridge
