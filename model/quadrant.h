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

}  // namespace model
