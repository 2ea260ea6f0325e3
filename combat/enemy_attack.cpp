// The return fire of the Gorvath cruisers of the quadrant: every live slot fires once, its hit
// growing with its energy and shrinking with its distance. Without screens the ship's energy
// takes the blow; in screens mode the deflector screens do.
#include "combat/enemy_attack.h"

#include <cmath>

#include "combat/deflector.h"
#include "model/bridge_layout.h"
#include "recovery/trap.h"

namespace combat {

void enemyAttack(Game& g) {
  model::GameState& s = g.s;
  if (s.enemiesHere == 0) return;
  if (s.condition == "DOCKED") {
    // The base's shields cover the ship: nobody fires, nothing is charged.
    g.con.moveTo(model::layout::kMessage);
    g.con.putText("Star base shields protect the Farstrider ");
    return;
  }
  s.attackTotal = 0;
  // The slots fire in order, so lastHit ends as the hit of the highest live slot; the screens
  // charge exactly that one hit.
  for (int k = 1; k <= model::kEnemySlots; ++k) {
    const model::EnemyShip& enemy = s.enemies[k];
    if (!(enemy.energy > 0)) continue;
    const double dRow = double(enemy.row) - double(s.shipRow);
    const double dCol = double(enemy.col) - double(s.shipCol);
    const double d = std::sqrt(dRow * dRow + dCol * dCol);
    if (d == 0) {
      // Only a cloaked cruiser can share the ship's sector: the ship ran into it.
      g.con.putAlert(model::layout::kMessage, "Farstrider landed on cloaked Gorvath ");
      s.gameOver = model::kLost;
      return;
    }
    const float r = g.rng.next();
    // In double, each rounded once on storing: the product with the unrounded r + 2, and the
    // quotient by the unrounded distance.
    s.lastHit = static_cast<float>(double(enemy.energy) * (double(r) + 2));
    s.lastHit = static_cast<float>(double(s.lastHit) / d);
    s.attackTotal = s.attackTotal + s.lastHit;
  }
  s.energy = s.energy - s.attackTotal;
  g.con.putAlert(model::layout::kLowerMessage, "Gorvath Attack!!");
  if (s.shieldsMode == "Y") recovery::call(g, deflectorHit);
  // A fractional blow costs the next whole unit.
  s.energy = model::whole(s.energy);
}

}  // namespace combat
