// The command prompt of the bridge: one key, refused unless a digit, then the command's
// routine. Also the shortest command, self-destruct.
#pragma once

#include "model/game.h"

namespace bridge {

using model::Game;

void readCommand(Game& g);
void selfDestruct(Game& g);

}  // namespace bridge
