// The long range scan (command 2): the codes of the 3 x 3 quadrants around the ship.
#pragma once

#include "model/game.h"

namespace ship {

using model::Game;

void longRangeScan(Game& g);

}  // namespace ship
