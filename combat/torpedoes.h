// Photon torpedoes (commands 4 and 5): on a typed course or aimed by the computer.
#pragma once

#include "model/game.h"

namespace combat {

using model::Game;

void fireTorpedo(Game& g);

}  // namespace combat
