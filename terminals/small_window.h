// The message of a window too small for the game: the size it needs and the size it has, each
// kept whole on one row, in as many words as the window has room for.
#pragma once

#include <string>
#include <vector>

namespace terminals {

// The rows of the message for a window of cols x rows cells, none longer than cols and no more
// than rows of them; from 20 x 5 up the whole meaning fits. Seldom needed: its code is kept apart
// from the game's (cold).
[[gnu::cold]] std::vector<std::string> smallWindowMessage(int cols, int rows, int neededCols, int neededRows);

}  // namespace terminals
