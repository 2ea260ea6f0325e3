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

}  // namespace bridge
