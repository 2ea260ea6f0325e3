// The terminal check page of `zelmo --check-terminal`: every colour, the blinking, the border
// and the whole PC character set as the game will draw them, and what the game receives for
// each key pressed, for a player to see whether a terminal suits the game.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// The page after `keys` keys, the last of them `last`; `colours` is the terminal's line that says
// which colours it draws (row 2).
Screen terminalCheckPage(int keys, const Key& last, std::string_view colours);
// The key that the game took, by its name: "a", "Escape", "Ctrl-G", "Left", "F1"; a key that
// the terminal could not name (a character outside the PC set, a sequence that it does not
// know) is what the game made of it, "zero character". A character of the PC set is its code,
// which the page shows as its glyph.
std::string describeKey(const Key& key);

}  // namespace console
