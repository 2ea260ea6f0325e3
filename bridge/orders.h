// The mission orders of a new game and the static frame of the bridge screen on which the
// whole game is played.
#pragma once

#include "model/game.h"

namespace bridge {

using model::Game;

void showOrders(Game& g);
void drawBridge(Game& g);

}  // namespace bridge
