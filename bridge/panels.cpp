// Stand-in until this part of the game is built.
#include "bridge/panels.h"

namespace bridge {

void showDamageReport(Game&) {}
void showShortRangeScan(Game&) {}

}  // namespace bridge
