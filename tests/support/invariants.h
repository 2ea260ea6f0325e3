// The rules that hold between any two commands of a game, checked by the random player and by
// the headless soak runs.
#pragma once

#include <string>

#include "model/game_state.h"

namespace testing_support {

// A description of the first rule the record breaks, or the empty text when all hold.
std::string brokenInvariant(const model::GameState& s);

}  // namespace testing_support
