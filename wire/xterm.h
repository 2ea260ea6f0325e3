// The terminal that a recording is made for: an 80 x 25 xterm-256color, whatever terminal the
// game is really played in. Its description is fixed here (the strings of its terminfo entry),
// so that the bytes recorded for a screen depend on the screen alone; the colours are the
// terminal's sixteen and blinking is the terminal's own.
#pragma once

#include "console/screen.h"
#include "wire/screen_writer.h"

namespace wire {

inline constexpr const char* kXtermName = "xterm-256color";

// The strings of xterm-256color that the writer uses (no line feed: a player may translate it).
Capabilities xtermCapabilities();

// A cell of the game as that terminal shows it: the PC colours in the terminal's order, bright
// foregrounds as its bright colours, the glyph in Unicode.
Paint xtermPaint(const console::Cell& cell);

}  // namespace wire
