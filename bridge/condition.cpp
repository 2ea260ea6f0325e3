// Stand-in until this part of the game is built.
#include "bridge/condition.h"

namespace bridge {

void updateCondition(Game&) {}

}  // namespace bridge
