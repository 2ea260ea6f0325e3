// Warp moves (command 0) and the course geometry that torpedoes fired on a course share.
#pragma once

#include <string_view>

#include "model/game.h"

namespace ship {

using model::Game;

// Course to the row and column increments of one step.
void courseToStep(Game& g);
void navigate(Game& g);

// The course prompt of warp moves and torpedoes at row 15: asks with the given prompt until the
// course is at least 1 and below 9, or 0. Returns false when the player cancelled with 0.
bool askCourse(Game& g, std::string_view prompt);

}  // namespace ship
