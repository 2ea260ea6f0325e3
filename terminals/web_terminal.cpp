// The browser's terminal. The page script owns the document and the keyboard; the functions
// declared here are its side (web/library.js), reached through the module's imports.
#include "terminals/web_terminal.h"

#include <string_view>

#include "console/glyphs.h"
#include "wire/utf8_decoder.h"

extern "C" {
// Tells the page how a cell's attribute byte holds its colours (console/screen.h).
void zelmo_attribute_layout(unsigned foregroundMask, unsigned backgroundShift,
                            unsigned backgroundMask, unsigned blinkBit);
// Tells the page the names of the keys without a character that go to the game, one a line.
void zelmo_named_keys(const char* names);
// Redraws the rows whose bit is set in `changedRows` (bit 0 for row 1) from the 25 x 80 cells,
// and places the cursor (hidden when `cursorShown` is 0) and the border colour.
void zelmo_show(const std::uint16_t* glyphs, const std::uint8_t* attrs, std::uint32_t changedRows,
                int cursorRow, int cursorCol, int cursorShown, int border);
// Takes the next event that the page queued into `text` (see decode below) and returns 1, or
// returns 0 when there is none.
int zelmo_next_input(char* text, int size);
// Sleeps until the page has queued an event.
void zelmo_wait_input();
void zelmo_beep();
// Shows that the program has ended, with the seed that plays its run again, and sleeps until
// the player starts it again.
void zelmo_wait_restart(std::uint32_t seed, const char* day);
// Sleeps until the page has queued an event or the time is over; 1 when an event came.
int zelmo_wait_input_within(unsigned int ms);
// Shows the line below the screen.
void zelmo_status(const char* line);
// The length of the recording dropped on the page (0: none), and its bytes, which the page
// then forgets.
unsigned int zelmo_dropped_size();
void zelmo_dropped_take(char* bytes);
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

// The keys without a character that go to the game, as the browser names them
// (KeyboardEvent.key): the line editor's, and those that the game refuses as a command, as a
// PC's keyboard would give them. The page takes this list from the module and leaves every other
// key to the browser: F2, F4, F8 and F9 are its reader's, F5, F11 and F12 the browser's own.
struct NamedInput {
  std::string_view name;
  NamedKey key;
};
constexpr std::array kNamedInputs{
    NamedInput{"ArrowLeft", NamedKey::kLeft},      NamedInput{"ArrowRight", NamedKey::kRight},
    NamedInput{"Home", NamedKey::kHome},           NamedInput{"End", NamedKey::kEnd},
    NamedInput{"Insert", NamedKey::kInsert},       NamedInput{"Delete", NamedKey::kDelete},
    NamedInput{"Backspace", NamedKey::kBackspace}, NamedInput{"Enter", NamedKey::kEnter},
    NamedInput{"ArrowUp", NamedKey::kUp},          NamedInput{"ArrowDown", NamedKey::kDown},
    NamedInput{"PageUp", NamedKey::kPageUp},       NamedInput{"PageDown", NamedKey::kPageDown},
    NamedInput{"F1", NamedKey::kF1},               NamedInput{"F3", NamedKey::kF3},
    NamedInput{"F6", NamedKey::kF6},               NamedInput{"F7", NamedKey::kF7},
    NamedInput{"F10", NamedKey::kF10},             NamedInput{"Clear", NamedKey::kOther},
    NamedInput{"Pause", NamedKey::kOther},         NamedInput{"ContextMenu", NamedKey::kOther},
    // The page's name for Tab with Shift, which a PC gives as a key without a character.
    NamedInput{"Shift+Tab", NamedKey::kOther},
};

// The one character that a text of UTF-8 holds, or nothing when it holds more or less.
std::optional<char32_t> onlyCharacter(std::string_view text) {
  const std::u32string c = wire::decodeUtf8(text);
  if (c.size() != 1) return std::nullopt;
  return c.front();
}

// The page's events are texts: a typed character in UTF-8, a key's name, or nothing at all
// after the events of every key pressed, so that an Escape typed ahead of other keys stays an
// Escape.
InputEvent decode(std::string_view text) {
  if (text.empty()) return InputEvent::nothingMore();
  if (const auto c = onlyCharacter(text)) return InputEvent::typed(*c);
  for (const NamedInput& named : kNamedInputs) {
    if (named.name == text) return InputEvent::key(named.key);
  }
  return InputEvent::key(NamedKey::kOther);
}

}  // namespace

WebTerminal::WebTerminal() {
  zelmo_attribute_layout(console::kForegroundMask, console::kBackgroundShift,
                         console::kBackgroundMask, console::kBlinkBit);
  std::string names;
  for (const NamedInput& named : kNamedInputs) names.append(named.name).push_back('\n');
  zelmo_named_keys(names.c_str());
}

std::optional<InputEvent> WebTerminal::nextInput() {
  std::array<char, 32> text{};
  if (zelmo_next_input(text.data(), static_cast<int>(text.size())) == 0) return std::nullopt;
  return decode(text.data());
}

void WebTerminal::show(const Screen& screen) {
  std::uint32_t changed = 0;
  for (int r = 1; r <= kRows; ++r) {
    bool rowChanged = !shownOnce_;
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      const std::size_t i = static_cast<std::size_t>((r - 1) * kCols + (c - 1));
      const auto glyph = static_cast<std::uint16_t>(pcGlyph(cell.ch));
      const std::uint8_t attr = console::attributeByte(cell.attr);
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

namespace {

// A recording dropped on the page ends what the program does, for the program to play it.
void endForDropped() {
  if (zelmo_dropped_size() > 0) throw console::SessionEnded("a recording was dropped", 0);
}

}  // namespace

bool WebTerminal::recordingDropped() { return zelmo_dropped_size() > 0; }

std::optional<std::string> WebTerminal::takeDropped() {
  const unsigned int size = zelmo_dropped_size();
  if (size == 0) return std::nullopt;
  std::string bytes(size, '\0');
  zelmo_dropped_take(bytes.data());
  return bytes;
}

std::optional<Key> WebTerminal::keyWithin(std::chrono::milliseconds timeout) {
  return keyBy(std::chrono::steady_clock::now() + timeout);
}

std::optional<Key> WebTerminal::keyBy(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    endForDropped();
    const std::optional<InputEvent> input = nextInput();
    if (!input) {
      // The page always ends a key's events itself; an empty queue after an Escape can only
      // mean that nothing more belongs to it.
      if (keys_.pending()) {
        if (auto key = keys_.feed(InputEvent::nothingMore())) return *key;
        continue;
      }
      if (!deadline) {
        zelmo_wait_input();
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          *deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      zelmo_wait_input_within(static_cast<unsigned int>(left.count()));
      continue;
    }
    if (auto key = keys_.feed(*input)) return *key;
  }
}

void WebTerminal::setStatusLine(const std::string& line) { zelmo_status(line.c_str()); }

Key WebTerminal::waitKey() {
  // Without a deadline the wait ends only with a key.
  return *keyBy(std::nullopt);
}

void WebTerminal::beep() { zelmo_beep(); }

void WebTerminal::sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) emscripten_sleep(static_cast<unsigned int>(duration.count()));
}

void WebTerminal::dropTypedKeys() {
  while (nextInput()) {
  }
  keys_ = wire::KeyMapping{};
}

void WebTerminal::waitForRestart(std::uint32_t seed, const std::string& day) {
  keys_ = wire::KeyMapping{};
  zelmo_wait_restart(seed, day.c_str());
}

}  // namespace terminals
