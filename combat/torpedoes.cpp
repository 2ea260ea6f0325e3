// Stand-in until this part of the game is built.
#include "combat/torpedoes.h"

namespace combat {

void fireTorpedo(Game&) {}

}  // namespace combat
