// The test at the start of every turn: the count of cruisers left, docking next to a star
// base, the condition text and the loss when the energy is used up.
#pragma once

#include "model/game.h"

namespace bridge {

using model::Game;

void updateCondition(Game& g);

}  // namespace bridge
