// Stand-in until this part of the game is built.
#include "combat/enemy_attack.h"

namespace combat {

void enemyAttack(Game&) {}

}  // namespace combat
