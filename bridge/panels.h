// The two panels of the bridge redrawn every turn: the damage report with the deflector
// screens, and the short range scan with the ship's status figures.
#pragma once

#include "model/game.h"

namespace bridge {

using model::Game;

void showDamageReport(Game& g);
void showShortRangeScan(Game& g);

// The figures of both panels as they stand now, without the messages of a device out of order
// (a panel whose device is out keeps its old figures): for a command that changed a figure
// without ending the turn.
void updatePanelFigures(Game& g);

}  // namespace bridge
