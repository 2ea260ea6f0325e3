// The on-board computer that aims a torpedo at a sector the player names (command 5).
#pragma once

#include "model/game.h"

namespace combat {

using model::Game;

void computerTarget(Game& g);

}  // namespace combat
