// A fresh galaxy: the ship's stores, its devices, the dates, the starting quadrant and sector,
// and the quadrant code of every quadrant. Nothing is written on the screen.
#pragma once

#include "model/game.h"

namespace model {

// Fills the record for a new game of size galaxySize, with or without screens.
void newGame(Game& g);

}  // namespace model
