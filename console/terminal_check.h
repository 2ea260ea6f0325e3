// The terminal check page of `zelmo --check-terminal`: every colour, the blinking, the border
// and the whole PC character set as the game will draw them, and what the game receives for
// each key pressed, for a player to see whether a terminal suits the game.
#pragma once

#include <string>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// The page after `keys` keys, the last of them `last`.
Screen terminalCheckPage(int keys, const Key& last);
// What the game receives for a key: "code 27", or "zero character (left arrow)".
std::string describeKey(const Key& key);

}  // namespace console
