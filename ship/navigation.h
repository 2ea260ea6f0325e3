// Warp moves (command 0).
#pragma once

#include "model/game.h"

namespace ship {

using model::Game;

void navigate(Game& g);

}  // namespace ship
