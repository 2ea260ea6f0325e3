// The driver: the start-up tables, the welcome text, then whole games one after another until
// the player declines another.
#pragma once

#include "model/game.h"

namespace driver {

using model::Game;

// Fills the start-up tables; the error trap is armed from here on.
void initTables(Game& g);
// Plays games until the answer to the play-again question is N; then restores the colours.
void runGames(Game& g);

}  // namespace driver
