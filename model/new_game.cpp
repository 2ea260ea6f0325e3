// Stand-in until this part of the game is built.
#include "model/new_game.h"

namespace model {

void newGame(Game& g) {
  g.s.quadRow = g.s.quadCol = g.s.shipRow = g.s.shipCol = 1;
  g.s.energy = g.s.fullEnergy = 3000;
}

}  // namespace model
