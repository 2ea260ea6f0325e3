// The on-board computer that aims the torpedo of command 5: the player names a target sector
// with two keys, row then column, and the computer turns it into a unit step from the ship.
// Engaging it costs 200 units as soon as the ship can pay, whether a torpedo flies or not.
#include "combat/targeting.h"

#include <cmath>

#include "console/numbers.h"
#include "model/bridge_layout.h"

namespace combat {

namespace {

namespace layout = model::layout;

constexpr float kComputerPrice = 200;

bool onMap(float x) { return x >= 1 && x <= model::kSectorsPerSide; }

}  // namespace

void computerTarget(Game& g) {
  model::GameState& s = g.s;
  s.found = model::kFalse;
  if (s.energy <= kComputerPrice) {
    g.con.putAlert(layout::kMessage, "Energy to low ");
    return;
  }
  s.energy = s.energy - kComputerPrice;
  if (s.damage[model::kComputerFiring] < 0) {
    g.con.putAlert(layout::kMessage, "On board computer is damaged ");
    return;
  }
  while (s.found == model::kFalse) {
    g.con.moveTo(layout::kPrompt);
    g.con.putText("In what sector is            ");
    g.con.moveTo(layout::kSecondPrompt);
    g.con.putText("target located ?             ");
    // Any key that is not a digit 1 to 9, and the digit 0, cancels.
    s.keyText = g.con.readKey();
    s.targetRow = console::textNumber(s.keyText);
    if (s.targetRow == 0) return;
    // The row key right after the question, the column key after the dash.
    g.con.moveTo(layout::kSecondPrompt.right(16));
    g.con.putLine(s.keyText + " -");
    s.keyText = g.con.readKey();
    s.targetCol = console::textNumber(s.keyText);
    if (s.targetCol == 0) return;
    g.con.moveTo(layout::kSecondPrompt.right(20));
    g.con.putLine(s.keyText);
    // A 9 or the ship's own sector is no target: ask again, at no further cost.
    s.found = model::kTrue;
    if (!onMap(s.targetRow)) s.found = model::kFalse;
    if (!onMap(s.targetCol)) s.found = model::kFalse;
    if (s.targetRow == s.shipRow && s.targetCol == s.shipCol) s.found = model::kFalse;
  }
  // The distance stays in double: each step is rounded once, after the division.
  const double dRow = double(s.targetRow) - double(s.shipRow);
  const double dCol = double(s.targetCol) - double(s.shipCol);
  const double d = std::sqrt(dCol * dCol + dRow * dRow);
  s.stepCol = static_cast<float>(dCol / d);
  s.stepRow = static_cast<float>(dRow / d);
}

}  // namespace combat
