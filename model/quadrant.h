// Entering a quadrant: its code is decoded and the ship, the cruisers, the bases and the stars
// are laid out anew in random empty sectors. Only the counts of a quadrant survive a visit.
#pragma once

#include "model/game.h"

namespace model {

// Lays out the quadrant at quadRow, quadCol around the ship; command becomes 1000.
void enterQuadrant(Game& g);

// Reseeds the generator from the clock's rounded seconds, then draws sectors until an empty
// one comes up: pickRow, pickCol.
void placeInEmptySector(Game& g);

// After a kill the current quadrant's code is written back from its counts:
// 100 x cruisers + 10 x bases + stars.
void rewriteQuadrantCode(GameState& s);

}  // namespace model
