// Stand-in until this part of the game is built.
#include "model/quadrant.h"

namespace model {

void enterQuadrant(Game& g) { g.s.command = 1000; }

void placeInEmptySector(Game& g) { g.s.pickRow = g.s.pickCol = 1; }

}  // namespace model
