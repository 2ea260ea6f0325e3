// Stand-in until this part of the game is built.
#include "ship/navigation.h"

namespace ship {

void courseToStep(Game&) {}
void navigate(Game&) {}

}  // namespace ship
