// Stand-in until this part of the game is built.
#include "ship/long_range_scan.h"

namespace ship {

void longRangeScan(Game&) {}

}  // namespace ship
