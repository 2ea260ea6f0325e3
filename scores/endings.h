// The losing and the winning end pages, the rating and the entry of initials.
#pragma once

#include <chrono>

#include "model/game.h"

namespace scores {

// How long the line that says what became of a game sent to the hall stays before the screen
// goes back to the won page. The send itself has what is left of the hall's budget, so that a
// hall, however slow, never holds the game up for more than 5 seconds in all.
inline constexpr std::chrono::milliseconds kHallOutcomeShown{2000};
inline constexpr std::chrono::milliseconds kHallHoldsTheGame{5000};

using model::Game;

void endLost(Game& g);
void endWon(Game& g);
// After a won game's end pages (its end recorded), the offer to send it to the hall of fame.
void offerToHall(Game& g);

}  // namespace scores
