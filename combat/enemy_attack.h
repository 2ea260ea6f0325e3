// The return fire of the Gorvath cruisers of the quadrant.
#pragma once

#include "model/game.h"

namespace combat {

using model::Game;

void enemyAttack(Game& g);

// The end of a shot that the cruisers survived: the game is lost when the ship's energy is used
// up, otherwise the turn is over.
inline void endShot(model::GameState& s) {
  if (s.energy <= 0) {
    s.gameOver = model::kLost;
  } else {
    s.turnDone = model::kTrue;
  }
}

}  // namespace combat
