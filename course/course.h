// The course: the typed course number of warp moves and torpedoes, and the geometry of a
// course in unit steps over the 8 x 8 sectors of a quadrant. Warp moves (ship/) and torpedoes
// fired on a course (combat/) both steer by it.
#pragma once

#include <string_view>

#include "model/game.h"

namespace course {

using model::Game;

// Course to the row and column increments of one step: course 1 to the right, 3 up, 5 to the
// left, 7 down, the even courses on the diagonals between them.
void courseToStep(Game& g);

// The course prompt of warp moves and torpedoes in the first prompt row: asks with the given
// prompt until the course is at least 1 and below 9, or 0. Returns false when the player
// cancelled with 0.
bool askCourse(Game& g, std::string_view prompt);

// A numeric question in a prompt field of the bridge: the field is wiped and the blank in front
// of it written, then the prompt starts at the field's first column.
float promptNumber(Game& g, console::Place field, std::string_view prompt);

// A real position is inside the quadrant from 0.5 up to (not including) 8.5.
inline bool outside(float x) { return x < 0.5f || x >= 8.5f; }

// The sector under a real position inside the quadrant.
inline float sectorOf(float x) { return model::whole(x + 0.5f); }

}  // namespace course
