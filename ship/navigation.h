// Warp moves (command 0) and the course geometry that torpedoes fired on a course share.
#pragma once

#include "model/game.h"

namespace ship {

using model::Game;

// Course to the row and column increments of one step.
void courseToStep(Game& g);
void navigate(Game& g);

}  // namespace ship
