// The losing and the winning end pages, the rating and the entry of initials.
#pragma once

#include "model/game.h"

namespace scores {

using model::Game;

void endLost(Game& g);
void endWon(Game& g);
// After a won game's end pages (its end recorded), the offer to send it to the hall of fame.
void offerToHall(Game& g);

}  // namespace scores
