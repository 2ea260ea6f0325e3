// The two panels of the bridge redrawn every turn: the damage report with the deflector
// screens, and the short range scan with the ship's status figures.
#pragma once

#include "model/game.h"

namespace bridge {

using model::Game;

void showDamageReport(Game& g);
void showShortRangeScan(Game& g);

}  // namespace bridge
