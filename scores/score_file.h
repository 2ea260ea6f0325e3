// ZELMO.DAT, the top-ten tables of every level and screens mode, and the top-ten page.
#pragma once

#include "model/game.h"

namespace scores {

using model::Game;

void loadScoreTable(Game& g);
// A step of endWon, not a routine of its own: a failure here abandons endWon.
void saveScoreTable(Game& g);
void showTopTen(Game& g);

}  // namespace scores
