// Warp moves (command 0): course and warp, the cruisers' first fire, repairs, space storms and
// truces, the cost in energy and time, the deadline, and the move itself, step by step, until
// the ship is blocked, arrives, or crosses into another quadrant.
#include "ship/navigation.h"

#include "combat/enemy_attack.h"
#include "console/console.h"
#include "course/course.h"
#include "model/bridge_layout.h"
#include "recovery/trap.h"

namespace ship {

namespace {

namespace layout = model::layout;

// Course and warp factor. Returns false when the player entered course 0.
bool askCourseAndWarp(Game& g) {
  model::GameState& s = g.s;
  for (;;) {
    if (!course::askCourse(g, "Enter Course ")) return false;
    do {
      s.warp = 0;
      s.warp = course::promptNumber(g, layout::kSecondPrompt, "      Warp   ");
    } while (!(s.warp >= 0 && s.warp <= model::kSectorsPerSide));
    if (s.damage[model::kWarpEngines] < 0 && s.warp > model::kDamagedWarpLimit) {
      g.con.putAlert(layout::kMessage, "Warp engines damaged, max speed = warp .2");
      continue;
    }
    return true;
  }
}

// One move's worth of repair: every damaged device gains a unit, up to working order.
void repairDevices(Game& g) {
  for (float& d : g.s.damage) {
    d = d + 1;
    if (d > 0) d = 0;
  }
}

// A space storm (0.08 per move) damages a random device by 1 to 4 units; a truce (0.12 per
// move) repairs the first damaged device from that one on by 1 to 7 units.
void sideEvent(Game& g) {
  model::GameState& s = g.s;
  if (!(g.rng.next() <= 0.2f)) return;
  s.pickRow = model::drawBelow(g, model::kDevices) + 1;
  const int d = static_cast<int>(s.pickRow);
  if (g.rng.next() <= 0.4f) {
    const float units = model::drawBelow(g, 4) + 1;
    s.damage[d] = s.damage[d] - units;
    g.con.colorAlert();
    g.con.moveTo(layout::kMessage);
    g.con.putText("Space storm, ");
    g.con.putText(s.deviceName[d]);
    g.con.putText(" damaged ");
    g.con.colorNormal();
    return;
  }
  int e = 0;
  for (int n = 0; n < model::kDevices && e == 0; ++n) {
    const int candidate = (d - 1 + n) % model::kDevices + 1;
    if (s.damage[candidate] < 0) e = candidate;
  }
  if (e == 0) return;
  const float units = model::drawBelow(g, 7) + 1;
  s.damage[e] = s.damage[e] + units;
  if (s.damage[e] > 0) s.damage[e] = 0;
  g.con.moveTo(layout::kMessage);
  g.con.putText("Truce, ");
  g.con.putText(s.deviceName[e]);
  g.con.putText(" being repaired ");
}

// The new quadrant along one axis: measured over the whole warp distance from the centre of
// the sector the move started in, and held to 1..8 (the largest galaxy, not this one's size).
float newQuadrant(float quadrant, float warp, float step, float start) {
  // In double: the sum is rounded by nothing but its whole part.
  const float q =
      model::whole(double(quadrant) + double(warp) * double(step) + (double(start) - 0.5) / 8);
  if (q > model::kSectorsPerSide) return model::kSectorsPerSide;
  if (q < 1) return 1;
  return q;
}

}  // namespace

void navigate(Game& g) {
  model::GameState& s = g.s;
  if (!askCourseAndWarp(g)) return;

  // The cruisers fire before the ship gets under way.
  if (s.enemiesHere > 0) {
    recovery::call(g, combat::enemyAttack);
    if (s.gameOver != 0) return;
    if (s.energy <= 0) {
      s.gameOver = model::kLost;
      return;
    }
  }
  repairDevices(g);
  sideEvent(g);

  if (s.warp < 0.13f) s.warp = 0.13f;
  s.steps = model::whole(s.warp * 8);
  // The energy may drop to 0 or below here; the move still happens and the condition test
  // finds the loss at the start of the next turn.
  s.energy = s.energy - 2 * s.steps;
  s.stardate = s.stardate + 1;

  s.sector[s.shipRow][s.shipCol] = model::kEmpty;
  s.prevShipRow = s.shipRow;
  s.prevShipCol = s.shipCol;
  s.trackRow = s.shipRow;
  s.trackCol = s.shipCol;
  if (s.stardate > s.startDate + s.timeLimit) {
    s.gameOver = model::kLost;
    return;
  }

  course::courseToStep(g);
  bool crossed = false;
  for (float i = 1; i <= s.steps; ++i) {
    s.shipRow = s.shipRow + s.stepRow;
    s.shipCol = s.shipCol + s.stepCol;
    if (course::outside(s.shipRow) || course::outside(s.shipCol)) {
      crossed = true;
      break;
    }
    const float row = course::sectorOf(s.shipRow);
    const float col = course::sectorOf(s.shipCol);
    if (s.sector[row][col] != model::kEmpty) {
      g.con.moveTo(layout::kPrompt);
      g.con.putText("Farstrider blocked at        ");
      g.con.moveTo(layout::kSecondPrompt);
      g.con.putText("Sector ");
      g.con.putNumber(row);
      g.con.putText(" - ");
      g.con.putNumber(col);
      g.con.putText(console::spaces(11));
      // Stop in front of the obstacle.
      s.shipRow = s.shipRow - s.stepRow;
      s.shipCol = s.shipCol - s.stepCol;
      break;
    }
  }

  if (!crossed) {
    s.shipRow = course::sectorOf(s.shipRow);
    s.shipCol = course::sectorOf(s.shipCol);
    s.sector[s.shipRow][s.shipCol] = model::kShip;
    s.turnDone = model::kTrue;
    return;
  }
  // A move bounded back to the quadrant it started from still leaves it: the quadrant is laid
  // out anew around the ship.
  s.quadRow = newQuadrant(s.quadRow, s.warp, s.stepRow, s.trackRow);
  s.quadCol = newQuadrant(s.quadCol, s.warp, s.stepCol, s.trackCol);
  s.shipRow = model::drawBelow(g, model::kSectorsPerSide) + 1;
  s.shipCol = model::drawBelow(g, model::kSectorsPerSide) + 1;
  s.leftQuadrant = model::kTrue;
}

}  // namespace ship
