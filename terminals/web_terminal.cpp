// The browser's terminal. The page script owns the document and the keyboard; the functions
// declared here are its side (web/library.js), reached through the module's imports.
#include "terminals/web_terminal.h"

#include "console/glyphs.h"

extern "C" {
// Redraws the rows whose bit is set in `changedRows` (bit 0 for row 1) from the 25 x 80 cells,
// and places the cursor (hidden when `cursorShown` is 0) and the border colour.
void zelmo_show(const std::uint16_t* glyphs, const std::uint8_t* attrs, std::uint32_t changedRows,
                int cursorRow, int cursorCol, int cursorShown, int border);
// The next event the page queued, or -1 when there is none (see InputCode below).
int zelmo_next_input();
// Sleeps until the page has queued an event.
void zelmo_wait_input();
void zelmo_beep();
// Shows that the program has ended and sleeps until the player starts it again.
void zelmo_wait_restart();
// Sleeps for the given milliseconds (the module's own timer sleep).
void emscripten_sleep(unsigned int ms);
}

namespace terminals {

using console::Attr;
using console::Cell;
using console::pcGlyph;
using wire::InputEvent;
using wire::NamedKey;

namespace {

// How the page encodes its events as numbers: a typed character is its Unicode code point;
// a key known by name is kNamedBase plus its NamedKey value; kEndOfKey follows the events of
// every key pressed, so that an Escape typed ahead of other keys stays an Escape.
constexpr int kNamedBase = 0x110000;
constexpr int kEndOfKey = 0x120000;

InputEvent decode(int input) {
  if (input == kEndOfKey) return InputEvent::nothingMore();
  if (input >= kNamedBase) return InputEvent::key(static_cast<NamedKey>(input - kNamedBase));
  return InputEvent::typed(static_cast<char32_t>(input));
}

std::uint8_t attributeByte(const Attr& a) {
  return static_cast<std::uint8_t>((a.fg & 15) | ((a.bg & 7) << 4) | (a.blink ? 0x80 : 0));
}

}  // namespace

void WebTerminal::show(const Screen& screen) {
  std::uint32_t changed = 0;
  for (int r = 1; r <= kRows; ++r) {
    bool rowChanged = !shownOnce_;
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      const std::size_t i = static_cast<std::size_t>((r - 1) * kCols + (c - 1));
      const auto glyph = static_cast<std::uint16_t>(pcGlyph(cell.ch));
      const std::uint8_t attr = attributeByte(cell.attr);
      if (glyphs_[i] != glyph || attrs_[i] != attr) {
        glyphs_[i] = glyph;
        attrs_[i] = attr;
        rowChanged = true;
      }
    }
    if (rowChanged) changed |= 1u << (r - 1);
  }
  shownOnce_ = true;
  // While the cursor stands past the end of a row it shows on column 80.
  zelmo_show(glyphs_.data(), attrs_.data(), changed, screen.cursorRow,
             screen.cursorCol > kCols ? kCols : screen.cursorCol, screen.cursorShown() ? 1 : 0,
             screen.border);
}

Key WebTerminal::waitKey() {
  for (;;) {
    const int input = zelmo_next_input();
    if (input < 0) {
      // The page always ends a key's events itself; an empty queue after an Escape can only
      // mean that nothing more belongs to it.
      if (keys_.pending()) {
        if (auto key = keys_.feed(InputEvent::nothingMore())) return *key;
        continue;
      }
      zelmo_wait_input();
      continue;
    }
    if (auto key = keys_.feed(decode(input))) return *key;
  }
}

void WebTerminal::beep() { zelmo_beep(); }

void WebTerminal::sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) emscripten_sleep(static_cast<unsigned int>(duration.count()));
}

void WebTerminal::dropTypedKeys() {
  while (zelmo_next_input() >= 0) {
  }
  keys_ = wire::KeyMapping{};
}

void WebTerminal::waitForRestart() {
  keys_ = wire::KeyMapping{};
  zelmo_wait_restart();
}

}  // namespace terminals
