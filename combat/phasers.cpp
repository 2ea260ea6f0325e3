// Phasers (command 3): the player names an amount of energy and every cruiser of the quadrant
// receives a hit computed from the whole amount, which the ship pays once. A hit destroys a
// cruiser or leaves it as it was; the survivors fire back.
#include "combat/phasers.h"

#include <cmath>

#include "combat/enemy_attack.h"
#include "console/numbers.h"
#include "model/bridge_layout.h"
#include "model/quadrant.h"
#include "recovery/trap.h"

namespace combat {

namespace {

namespace layout = model::layout;

// Asks for the amount until the ship can pay it. Returns false when the player cancelled (an
// answer that is not a positive number). A number beyond the range of a real is a failure
// that abandons the command.
bool askAmount(Game& g) {
  model::GameState& s = g.s;
  for (;;) {
    g.con.moveTo(layout::kPrompt);
    g.con.putText(console::spaces(layout::kPromptWidth));
    // "Of", the energy the ship has, and the question after it: "Of 3000 units fire ".
    g.con.moveTo(layout::kPrompt);
    g.con.putText("Of");
    g.con.moveTo(layout::kPrompt.right(3));
    g.con.putField("####", s.energy);
    s.keyText = "";
    g.con.moveTo(layout::kPrompt.right(7));
    g.con.putText(" ");
    s.keyText = g.con.readLineText("units fire ");
    s.trackRow = console::textNumber(s.keyText);
    if (s.trackRow <= 0) return false;
    if (s.energy - s.trackRow >= 0) return true;
  }
}

}  // namespace

void firePhasers(Game& g) {
  model::GameState& s = g.s;
  if (s.damage[model::kPhaserControl] < 0) {
    g.con.putAlert(layout::kMessage, "Phaser control is disabled ");
    return;
  }
  if (!askAmount(g)) return;
  const float amount = s.trackRow;
  s.energy = s.energy - amount;
  if (s.enemiesHere == 0) {
    // Nobody to hit: the energy is simply spent.
    endShot(s);
    return;
  }
  for (int k = 1; k <= model::kEnemySlots; ++k) {
    model::EnemyShip& enemy = s.enemies[k];
    if (!(enemy.energy > 0)) continue;
    const float dRow = enemy.row - s.shipRow;
    const float dCol = enemy.col - s.shipCol;
    s.distance = std::sqrt(dRow * dRow + dCol * dCol);
    if (model::whole(s.distance) == 0) {
      // Only a cloaked cruiser can share the ship's sector.
      g.con.colorDanger();
      g.con.moveTo(layout::kMessage);
      g.con.putText("Farstrider landed on cloaked Gorvath");
      g.con.colorNormal();
      s.gameOver = model::kLost;
      return;
    }
    const float r = g.rng.next();
    // In double: the product is rounded once, not the sum r + 2 before it.
    s.lastHit = static_cast<float>((double(r) + 2) * double(amount));
    s.lastHit = s.lastHit / s.distance;
    enemy.energy = enemy.energy - s.lastHit;
    if (enemy.energy > 0) {
      // A hit that does not destroy the cruiser does it no harm at all.
      enemy.energy = enemy.energy + s.lastHit;
      continue;
    }
    // Destroyed: the slot keeps its energy of 0 or below, which marks it empty.
    s.enemiesHere = s.enemiesHere - 1;
    s.enemiesTotal = s.enemiesTotal - 1;
    s.sector[enemy.row][enemy.col] = model::kEmpty;
    model::rewriteQuadrantCode(s);
    if (s.enemiesTotal <= 0) {
      s.gameOver = model::kWon;
      return;
    }
    if (s.enemiesHere <= 0) {
      g.con.moveTo(layout::kMessage);
      g.con.putText("Quadrant Cleared");
      s.turnDone = model::kTrue;
      return;
    }
  }
  recovery::call(g, enemyAttack);
  if (s.gameOver != 0) return;
  endShot(s);
}

}  // namespace combat
