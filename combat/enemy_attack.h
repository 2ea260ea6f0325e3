// The return fire of the Gorvath cruisers of the quadrant.
#pragma once

#include "model/game.h"

namespace combat {

using model::Game;

void enemyAttack(Game& g);

}  // namespace combat
