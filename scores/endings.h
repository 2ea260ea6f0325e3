// The losing and the winning end pages, the rating and the entry of initials.
#pragma once

#include "model/game.h"

namespace scores {

using model::Game;

void endLost(Game& g);
void endWon(Game& g);

}  // namespace scores
