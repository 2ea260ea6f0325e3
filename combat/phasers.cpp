// Stand-in until this part of the game is built.
#include "combat/phasers.h"

namespace combat {

void firePhasers(Game&) {}

}  // namespace combat
