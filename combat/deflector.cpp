// Stand-in until this part of the game is built.
#include "combat/deflector.h"

namespace combat {

void deflectorHit(Game&) {}

}  // namespace combat
