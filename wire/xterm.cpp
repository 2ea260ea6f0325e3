// The fixed description of the recording's terminal.
#include "wire/xterm.h"

#include <algorithm>
#include <string>

#include "console/glyphs.h"

namespace wire {

namespace {

// The number goes out as given, so callers add any offset first.
std::string csi(int n, char final) { return "\x1b[" + std::to_string(n) + final; }

}  // namespace

Capabilities xtermCapabilities() {
  Capabilities c;
  // Rows and columns come in counted from 0 but the terminal counts from 1, so (0, 0) becomes ESC
  // [1;1H.
  c.cursorAddress = [](int row, int col) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
  };
  c.columnAddress = [](int n) { return csi(n + 1, 'G'); };
  c.rowAddress = [](int n) { return csi(n + 1, 'd'); };
  c.right = [](int n) { return csi(n, 'C'); };
  // The relative moves pass n unchanged, and it must be at least 1, since xterm takes a count of 0
  // as 1.
  c.left = [](int n) { return csi(n, 'D'); };
  c.up = [](int n) { return csi(n, 'A'); };
  c.down = [](int n) { return csi(n, 'B'); };
  c.eraseChars = [](int n) { return csi(n, 'X'); };
  // Colours 0 to 7 use codes 30 to 37 and 8 to 15 use 90 to 97, so 9 gives 91.
  c.foreground = [](int n) { return csi(n < 8 ? 30 + n : 90 + n - 8, 'm'); };
  c.background = [](int n) { return csi(n < 8 ? 40 + n : 100 + n - 8, 'm'); };
  c.carriageReturn = "\r";
  c.backspace = "\b";
  c.rightOne = "\x1b[C";
  c.upOne = "\x1b[A";
  c.clearToEnd = "\x1b[K";
  c.clearToStart = "\x1b[1K";
  c.clearScreen = "\x1b[H\x1b[2J";
  // This resets the colours along with bold, blink and reverse.
  c.plain = "\x1b(B\x1b[m";
  c.bold = "\x1b[1m";
  c.blink = "\x1b[5m";
  c.reverse = "\x1b[7m";
  c.hideCursor = "\x1b[?25l";
  c.showCursor = "\x1b[?12l\x1b[?25h";
  c.backColourErase = true;
  c.autoMargin = true;
  c.deferredWrap = true;
  return c;
}

Paint xtermPaint(const console::Cell& cell) {
  Pen pen;
  // The low three bits index the table and brightness is added afterwards: 12 takes entry 4, plus
  // 8.
  pen.fg = static_cast<short>(kTerminalColour[cell.attr.fg & 7] + (cell.attr.fg >= 8 ? 8 : 0));
  pen.bg = kTerminalColour[cell.attr.bg & 7];
  pen.blink = cell.attr.blink;
  return Paint{console::pcGlyph(cell.ch), pen};
}

}  // namespace wire
