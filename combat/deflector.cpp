// The four deflector screens of a game played with screens: the attack's total goes back to
// the ship, one random screen absorbs the last cruiser's hit, and the player may buy all four
// screens back to full strength for the price of the whole attack.
#include "combat/deflector.h"

#include "model/bridge_layout.h"

namespace combat {

namespace {

namespace layout = model::layout;

// "<lead> k <tail>" at the message row, in the given colours.
void screenMessage(Game& g, void (console::Console::*color)(), const char* lead, float k,
                   const char* tail) {
  (g.con.*color)();
  g.con.moveTo(layout::kMessage);
  g.con.putText(lead);
  g.con.putNumber(k);
  g.con.putText(tail);
  g.con.colorNormal();
}

}  // namespace

void deflectorHit(Game& g) {
  model::GameState& s = g.s;
  s.energy = s.energy + s.attackTotal;
  s.scratch = model::drawBelow(g, model::kScreens) + 1;
  float& screen = s.screenEnergy[s.scratch];
  if (screen < 0) {
    // A screen that is down lets the blow through to the hull.
    screenMessage(g, &console::Console::colorDanger, "Deflector screen ", s.scratch,
                  " is down and has been hit!!");
    s.gameOver = model::kLost;
    return;
  }
  screen = screen - s.lastHit;
  screen = model::whole(screen);
  if (screen < 0) {
    screenMessage(g, &console::Console::colorDanger, "Warning: shield ", s.scratch, " is down ");
  } else if (screen < model::kScreenBuckling) {
    screenMessage(g, &console::Console::colorAlert, "Warning: shield ", s.scratch, " is buckling ");
  }
  // Re-energizing costs the whole attack, so it is offered only when the ship can pay more.
  if (!(s.energy > s.attackTotal)) return;
  g.con.moveTo(layout::kSecondPrompt);
  g.con.putText("Do you wish to renergize: ");
  // The key is shown after the question only when it is an answer.
  s.keyText = g.con.readKey();
  if (s.keyText == "N" || s.keyText == "n") {
    g.con.moveTo(layout::kSecondPrompt.right(26));
    g.con.putText("N");
  } else if (s.keyText == "Y" || s.keyText == "y") {
    g.con.moveTo(layout::kSecondPrompt.right(26));
    g.con.putText("Y");
  }
  if (s.keyText != "Y" && s.keyText != "y") return;
  s.energy = s.energy - s.attackTotal;
  s.screenEnergy.fill(model::kScreenFull);
}

}  // namespace combat
