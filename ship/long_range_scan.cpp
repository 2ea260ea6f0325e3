// The long range scan (command 2): the quadrant codes of the 3 x 3 block around the ship,
// shown as three digits each (cruisers, bases, stars). It is free: no energy, no time, no
// enemy fire, and the turn goes on.
#include "ship/long_range_scan.h"

#include "model/bridge_layout.h"

namespace ship {

void longRangeScan(Game& g) {
  model::GameState& s = g.s;
  if (s.damage[model::kLongRangeSensor] < 0) {
    g.con.putAlert(model::layout::kMessage, "Long range sensors are inoperable ");
    return;
  }
  for (int k = 1; k <= 3; ++k) {
    const float i = s.quadRow + static_cast<float>(k - 2);
    s.scanCell.fill(0);
    for (int c = 1; c <= 3; ++c) {
      const float j = s.quadCol + static_cast<float>(c - 2);
      // Quadrants beyond the galaxy read as empty; the table may still hold codes there from
      // an earlier, larger game.
      if (i >= 1 && i <= s.galaxySize && j >= 1 && j <= s.galaxySize) {
        s.scanCell[c] = model::whole(s.galaxy[i][j]);
      }
    }
    for (int c = 1; c <= 3; ++c) {
      g.con.moveTo(model::layout::scanCell(k, c));
      g.con.putField("###", s.scanCell[c]);
    }
  }
}

}  // namespace ship
