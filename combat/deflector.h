// The four deflector screens that take the cruisers' fire in screens mode.
#pragma once

#include "model/game.h"

namespace combat {

using model::Game;

void deflectorHit(Game& g);

}  // namespace combat
