// Stand-in until this part of the game is built.
#include "scores/endings.h"

namespace scores {

void endLost(Game&) {}
void endWon(Game&) {}

}  // namespace scores
