// What every backend speaks: the console's keys, its screen and the terminal seam that a
// backend implements, named in the backends' own namespace.
#pragma once

#include "console/screen.h"
#include "console/terminal.h"

namespace terminals {

using console::Key;
using console::kCols;
using console::kRows;
using console::Screen;
using console::SessionEnded;
using console::Special;
using console::Terminal;

}  // namespace terminals
