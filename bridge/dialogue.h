// The opening dialogue of every game (instructions, deflector screens, level) with the help
// pager over ZELMO.HLP, and the game's pause for a key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/game.h"

namespace bridge {

using model::Game;

// The three one-key questions; sets wantsHelp, shieldsMode and galaxySize. After instructions
// that cannot be read, a game that follows another keeps that game's screens and level.
void askOptions(Game& g);

// Prints a message of the game's own from the start of a row, broken between words into rows
// of the screen's width: the blanks it starts with stand before every row. A word too wide for
// a row (a long path) stands on rows of its own, cut where each row ends.
void putMessage(console::Console& con, std::string_view text);
// The rows putMessage prints, for a screen `width` cells wide.
std::vector<std::string> messageRows(std::string_view text, int width);

// A blank line, "Hit Anything to Continue " in the alert colours, one key, a clear screen.
void waitForKey(Game& g);

// Runs a routine under the error trap. When a failure abandons it, the report is held on the
// screen until a key (waitForKey), so that the page that follows does not clear it unread.
// Returns false after a failure.
bool callHeld(Game& g, model::Routine routine);

}  // namespace bridge
