// Photon torpedoes (commands 4 and 5): aimed on a typed course or by the on-board computer,
// flown one sector length at a time from the ship's sector and traced on the short range
// scan, until they leave the quadrant or meet a cruiser, a star or a star base.
#include "combat/torpedoes.h"

#include <chrono>

#include "combat/enemy_attack.h"
#include "combat/targeting.h"
#include "console/console.h"
#include "course/course.h"
#include "failure/failure.h"
#include "model/bridge_layout.h"
#include "model/quadrant.h"
#include "recovery/trap.h"

namespace combat {

namespace {

namespace layout = model::layout;

// How long the trace shows each step, so the player can follow the torpedo.
constexpr std::chrono::milliseconds kTracePause{30};

// The flight: the position is sampled once per unit step and rounded to a sector, so a track
// visits exactly the sectors its sample points fall in. Leaves found -1 when the torpedo left
// the quadrant, else torpRow and torpCol name the sector it stopped in.
void fly(Game& g) {
  model::GameState& s = g.s;
  for (;;) {
    s.trackRow = s.trackRow + s.stepRow;
    s.trackCol = s.trackCol + s.stepCol;
    if (course::outside(s.trackRow)) s.found = model::kTrue;
    if (course::outside(s.trackCol)) s.found = model::kTrue;
    if (s.found != 0) return;
    s.torpRow = course::sectorOf(s.trackRow);
    s.torpCol = course::sectorOf(s.trackCol);
    if (s.damage[model::kShortRangeSensor] >= 0) {
      g.con.pause(kTracePause);
      g.con.moveTo(layout::sectorCell(static_cast<int>(s.torpRow), static_cast<int>(s.torpCol)));
      g.con.putText(" ");
    }
    if (s.sector[s.torpRow][s.torpCol] != model::kEmpty) return;
  }
}

// A cruiser destroyed. Returns false when it was the last of the galaxy: the game is won.
bool destroyCruiser(Game& g) {
  model::GameState& s = g.s;
  g.con.moveTo(layout::kPrompt);
  g.con.putText("Gorvath Destroyed            ");
  s.enemiesHere = s.enemiesHere - 1;
  s.enemiesTotal = s.enemiesTotal - 1;
  model::rewriteQuadrantCode(s);
  if (s.enemiesTotal <= 0) {
    s.gameOver = model::kWon;
    return false;
  }
  if (s.enemiesHere <= 0) {
    g.con.moveTo(layout::kMessage);
    g.con.putText("Quadrant Cleared");
  }
  int k = 1;
  while (k <= model::kEnemySlots &&
         !(s.enemies[k].row == s.torpRow && s.enemies[k].col == s.torpCol)) {
    ++k;
  }
  // The map and the slots must agree; a cruiser on the map without a slot is a fault.
  if (k > model::kEnemySlots) throw failure::Failure(failure::kIllegalFunctionCall);
  model::EnemyShip& hit = s.enemies[k];
  hit.energy = 0;
  s.sector[hit.row][hit.col] = model::kEmpty;
  // After a kill one slot, drawn among all nine, may cloak: its cruiser leaves the map but
  // still fires and can still be hit by phasers.
  const int j = static_cast<int>(model::drawBelow(g, model::kEnemySlots)) + 1;
  const model::EnemyShip& other = s.enemies[j];
  if (other.energy > 0) s.sector[other.row][other.col] = model::kEmpty;
  return true;
}

}  // namespace

void fireTorpedo(Game& g) {
  model::GameState& s = g.s;
  if (s.damage[model::kPhotonTubes] < 0) {
    g.con.putAlert(layout::kMessage, "Computer cannot use photon tubes ");
    return;
  }
  if (s.torpedoes <= 0) {
    g.con.putAlert(layout::kMessage, "All photon torpedoes expended ");
    return;
  }
  if (s.command == 5) {
    recovery::call(g, computerTarget);
    if (s.found != model::kTrue) return;
  } else {
    if (!course::askCourse(g, "Torpedo Course ")) return;
    recovery::call(g, course::courseToStep);
  }

  s.trackRow = s.shipRow;
  s.trackCol = s.shipCol;
  s.torpedoes = s.torpedoes - 1;
  s.found = model::kFalse;
  fly(g);

  if (s.found != 0) {
    g.con.moveTo(layout::kPrompt);
    g.con.putText("Torpedo Missed               ");
    recovery::call(g, enemyAttack);
    if (s.gameOver != 0) return;
    s.turnDone = model::kTrue;
    return;
  }

  s.hitContent = s.sector[s.torpRow][s.torpCol];
  if (s.hitContent == model::kCruiser) {
    if (!destroyCruiser(g)) return;
  } else if (s.hitContent == model::kStar) {
    g.con.moveTo(layout::kPrompt);
    g.con.putText("Star Destroyed               ");
    s.starsHere = s.starsHere - 1;
  } else {
    g.con.moveTo(layout::kPrompt);
    g.con.putText("Star Base Destroyed ...      ");
    g.con.moveTo(layout::kSecondPrompt);
    g.con.putText("Congratulations              ");
    s.basesHere = s.basesHere - 1;
    // No base, no docking: the attack that follows is not blocked.
    s.condition = " RED  ";
  }
  s.sector[s.torpRow][s.torpCol] = model::kEmpty;
  model::rewriteQuadrantCode(s);
  recovery::call(g, enemyAttack);
  if (s.gameOver != 0) return;
  endShot(s);
}

}  // namespace combat
