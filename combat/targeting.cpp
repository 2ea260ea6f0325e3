// Stand-in until this part of the game is built.
#include "combat/targeting.h"

namespace combat {

void computerTarget(Game&) {}

}  // namespace combat
