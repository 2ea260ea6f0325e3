// A key of the game as an xterm sends it, and the way back: the bytes of a key through the same
// decoding and key mapping as the curses backend's (UTF-8, xterm's sequences of the named keys,
// then KeyMapping). A recording keeps every key in this form, so that a replay reads it as a
// terminal would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace wire {

// The bytes of one key: a character in UTF-8 (the PC set's glyph above 127), Backspace as DEL,
// Enter as CR, the arrows and the editing keys in xterm's sequences, any other key as F1.
std::string xtermKey(const console::Key& key);

// The keys that the bytes make, as a terminal that got them at once would read them: a lone
// Escape at the end is Escape. Invalid UTF-8 gives no key for its bytes.
std::vector<console::Key> keysOf(std::string_view bytes);

}  // namespace wire
