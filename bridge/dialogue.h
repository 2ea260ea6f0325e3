// The opening dialogue of every game (instructions, deflector screens, level) with the help
// pager over ZELMO.HLP, and the game's pause for a key.
#pragma once

#include "model/game.h"

namespace bridge {

using model::Game;

// The three one-key questions; sets wantsHelp, shieldsMode and galaxySize.
void askOptions(Game& g);

// A blank line, "Hit Anything to Continue " in the alert colours, one key, a clear screen.
void waitForKey(Game& g);

// Runs a routine under the error trap. When a failure abandons it, the report is held on the
// screen until a key (waitForKey), so that the page that follows does not clear it unread.
// Returns false after a failure.
bool callHeld(Game& g, model::Routine routine);

}  // namespace bridge
