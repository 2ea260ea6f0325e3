// Phasers (command 3): one amount of energy fired at every cruiser of the quadrant.
#pragma once

#include "model/game.h"

namespace combat {

using model::Game;

void firePhasers(Game& g);

}  // namespace combat
