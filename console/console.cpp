// The console's printing rules and the line editor.
#include "console/console.h"

#include <algorithm>
#include <cstdint>

#include "console/numbers.h"
#include "failure/failure.h"

namespace console {

namespace {

bool isBlankTabOrLineFeed(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Returns the size of the text when nothing but blanks is left from pos on; the callers compare
// with that size to tell an empty answer or a clean end of line.
std::size_t skipBlanks(std::string_view text, std::size_t pos) {
  while (pos < text.size() && isBlankTabOrLineFeed(text[pos])) ++pos;
  return pos;
}

// Keys that the line editor writes into its buffer: everything with a code that is not a
// control character.
bool isEditable(unsigned char c) { return c >= 32 && c != 127; }

// The limit stops only keys that lengthen the line; in a full line a character can still be typed
// over another one.
constexpr std::size_t kLineLimit = 255;

// The characters that act on the screen instead of taking a cell (see writeChar): the bell,
// Tab, line feed, Home, form feed, carriage return and the four cursor moves.
constexpr std::uint32_t kScreenActions = 1u << 7 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 |
                                         1u << 13 | 1u << 28 | 1u << 29 | 1u << 30 | 1u << 31;
// The test for codes below 32 comes first because a 32-bit value must not be shifted by 32 or
// more.
bool actsOnScreen(unsigned char c) { return c < 32 && (kScreenActions >> c & 1u) != 0; }

}  // namespace

// A negative n gives an empty string; converted to an unsigned size without the max it would ask
// for an enormous one.
std::string spaces(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

void Console::openConsole() {
  // The 80 x 25 colour text screen is the model itself; what the terminal showed before stays
  // until the first clear.
  screen_.cursorRow = 1;
  screen_.cursorCol = 1;
}

// Each argument wraps into its range, negative ones too. Foregrounds run from 0 to 31, where 16
// and above mean the same colour blinking: 20 is colour 4 blinking, and -1 becomes 31, colour 15
// blinking.
void Console::setColor(int foreground, int background, int border) {
  current_.fg = static_cast<std::uint8_t>(((foreground % 32) + 32) % 32 % 16);
  current_.blink = ((foreground % 32) + 32) % 32 >= 16;
  current_.bg = static_cast<std::uint8_t>(((background % 8) + 8) % 8);
  screen_.border = ((border % 16) + 16) % 16;
}

void Console::setCursorVisible(bool visible) { screen_.cursorVisible = visible; }

void Console::fill(int row, Attr attr) {
  for (Cell& c : screen_.cells[row - 1]) c = Cell{' ', attr};
  scrolled_[static_cast<std::size_t>(row - 1)].reset();
}

// Blanks the work rows only, in the current colours; a row below them keeps its text.
void Console::clearScreen() {
  for (int r = 1; r <= kWorkRows; ++r) fill(r, current_);
  screen_.cursorRow = 1;
  screen_.cursorCol = 1;
}

// The range is checked before anything changes, so a failed move leaves the cursor where it was.
void Console::moveTo(int row, int column) {
  if (row < 1 || row > kRows || column < 1 || column > kCols) {
    throw failure::Failure(failure::kIllegalFunctionCall);
  }
  screen_.cursorRow = row;
  screen_.cursorCol = column;
}

void Console::setScrollTop(int row) {
  if (row < 1 || row > kWorkRows) throw failure::Failure(failure::kIllegalFunctionCall);
  scrollTop_ = row;
}

// Rows are copied from the top down, so each is read before it is overwritten. The marks are set
// after fill, which resets those of the bottom row. While a line is being edited its start moves
// up with the text, otherwise placeAt would put the cursor one row too low.
void Console::scrollUp() {
  for (int r = scrollTop_; r < kWorkRows; ++r) screen_.cells[r - 1] = screen_.cells[r];
  fill(kWorkRows, current_);
  for (int r = scrollTop_; r <= kWorkRows; ++r) scrolled_[static_cast<std::size_t>(r - 1)].set();
  if (screen_.editing) {
    editStart_ -= kCols;
    --editStartRow_;
  }
}

// On the last work row, or below it, the text scrolls and the cursor ends on the last work row.
void Console::newline() {
  screen_.cursorCol = 1;
  if (screen_.cursorRow < kWorkRows) {
    ++screen_.cursorRow;
  } else {
    scrollUp();
    screen_.cursorRow = kWorkRows;
  }
}

void Console::storeChar(unsigned char c) {
  // The wrap is deferred: after the last cell of a row the cursor stands at kCols + 1, and only
  // the next stored character moves on. A full bottom row therefore does not scroll by itself.
  if (screen_.cursorCol > kCols) newline();
  screen_.at(screen_.cursorRow, screen_.cursorCol) = Cell{c, current_};
  scrolled_[static_cast<std::size_t>(screen_.cursorRow - 1)][static_cast<std::size_t>(
      screen_.cursorCol - 1)] = false;
  ++screen_.cursorCol;
}

// The caller must have done any pending wrap and cut the run to what is left of the row, as
// nothing is checked here. Like storeChar, it takes the scrolled mark off the cells it writes.
void Console::storeRun(std::string_view run) {
  const Attr attr = current_;  // a local: the cells written cannot change it
  const auto row = static_cast<std::size_t>(screen_.cursorRow - 1);
  const auto col = static_cast<std::size_t>(screen_.cursorCol - 1);
  Cell* cell = &screen_.cells[row][col];
  for (std::size_t k = 0; k < run.size(); ++k) {
    cell[k] = Cell{static_cast<unsigned char>(run[k]), attr};
  }
  std::bitset<kCols>& moved = scrolled_[row];
  if (moved.any()) {
    for (std::size_t k = col; k < col + run.size(); ++k) moved[k] = false;
  }
  screen_.cursorCol += static_cast<int>(run.size());
}

void Console::storeChars(std::string_view text) {
  // What storeChar does for each character, a row at a time, the wrap deferred the same way.
  while (!text.empty()) {
    if (screen_.cursorCol > kCols) newline();
    // At least 1 here, since the pending wrap is done. With 80 columns and the cursor at 71, a
    // text of 25 characters is stored as 10 on this row and 15 on the next.
    const std::size_t room = static_cast<std::size_t>(kCols + 1 - screen_.cursorCol);
    const std::string_view run = text.substr(0, room);
    storeRun(run);
    text.remove_prefix(run.size());
  }
}

void Console::writeChars(std::string_view text) {
  // What writeChar does for each character: the runs between the characters that act on the
  // screen are stored as storeChars stores them.
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (actsOnScreen(c)) {
      writeChar(c);
      text.remove_prefix(1);
      continue;
    }
    if (screen_.cursorCol > kCols) newline();
    const std::size_t most =
        std::min(text.size(), static_cast<std::size_t>(kCols + 1 - screen_.cursorCol));
    // The first character is already known to take a cell, so the search for the next acting one
    // starts after it.
    std::size_t n = 1;
    while (n < most && !actsOnScreen(static_cast<unsigned char>(text[n]))) ++n;
    storeRun(text.substr(0, n));
    text.remove_prefix(n);
  }
}

// Blanks the cells that still hold what a scroll moved there, and keeps those written since. Rows
// outside the screen are ignored.
void Console::clearScrolled(int from, int to) {
  for (int r = std::max(from, 1); r <= std::min(to, kRows); ++r) {
    const std::bitset<kCols>& moved = scrolled_[static_cast<std::size_t>(r - 1)];
    if (moved.none()) continue;
    for (int c = 1; c <= kCols; ++c) {
      if (moved[static_cast<std::size_t>(c - 1)]) screen_.at(r, c) = Cell{' ', current_};
    }
    scrolled_[static_cast<std::size_t>(r - 1)].reset();
  }
}

void Console::writeChar(unsigned char c) {
  Screen& s = screen_;
  switch (c) {
    case 7:
      terminal_.beep();
      return;
    case 9:
      // At least one blank is stored, up to the next of columns 1, 9, 17 and so on: a Tab at
      // column 9 ends at column 17. The blanks overwrite what was there.
      do {
        storeChar(' ');
      } while ((s.cursorCol - 1) % 8 != 0);
      return;
    // Either character alone starts a new row, so the pair of them moves down two.
    case 10:
    case 13:
      newline();
      return;
    case 11:
      s.cursorRow = 1;
      s.cursorCol = 1;
      return;
    case 12:
      clearScreen();
      return;
    case 28:  // cursor right, wrapping to the next row except on the last one
      if (s.cursorCol >= kCols) {
        if (s.cursorRow < kWorkRows) {
          ++s.cursorRow;
          s.cursorCol = 1;
        } else {
          s.cursorCol = kCols;
        }
      } else {
        ++s.cursorCol;
      }
      return;
    case 29:  // cursor left, wrapping to the row above except on the first one
      // A cursor past the end of the row counts as standing on the last column, so it moves to the
      // one before that.
      if (s.cursorCol > kCols) s.cursorCol = kCols;
      if (s.cursorCol > 1) {
        --s.cursorCol;
      } else if (s.cursorRow > 1) {
        --s.cursorRow;
        s.cursorCol = kCols;
      }
      return;
    case 30:
      if (s.cursorRow > 1) --s.cursorRow;
      return;
    case 31:
      if (s.cursorRow < kWorkRows) ++s.cursorRow;
      return;
    default:
      storeChar(c);
  }
}

void Console::startItem(std::size_t length) {
  // An item that does not fit in what is left of the row starts on the next one, unless the
  // cursor already stands at the start of a row.
  const int left = kCols + 1 - screen_.cursorCol;
  // With 80 columns and the cursor at 75, six characters still fit and seven start a new row. An
  // item longer than a whole row starts at column 1 and wraps.
  if (screen_.cursorCol != 1 && static_cast<int>(length) > left) newline();
}

void Console::putItem(std::string_view text) {
  startItem(text.size());
  writeChars(text);
}

void Console::putText(std::string_view text) { putItem(text); }

void Console::putLine(std::string_view text) {
  putItem(text);
  newline();
}

// Unlike putText, stores every code as a cell, including those that would otherwise act on the
// screen.
void Console::putGlyphs(std::string_view text) {
  startItem(text.size());
  storeChars(text);
}

// The blank after the number belongs to the item, so both count when deciding whether it fits the
// row.
void Console::putNumber(float x) { putItem(numberText(x) + " "); }

void Console::putNumberLine(float x) {
  putNumber(x);
  newline();
}

// Skips startItem: a field stays at the cursor and is split if it crosses the end of the row.
void Console::putField(std::string_view pattern, float x) {
  writeChars(fieldText(pattern, x));
}

// Writing changes only the screen model; the terminal is handed it here and in pause, so
// everything printed before a question appears when its key is awaited. The hook runs after the
// key has arrived.
Key Console::waitKey() {
  terminal_.show(screen_);
  const Key key = terminal_.waitKey();
  if (keyHook_ && hearKeys_) keyHook_();
  return key;
}

std::string Console::readKey() { return std::string(1, static_cast<char>(waitKey().code)); }

// With kDropped, keys are discarded both before and after the sleep, so neither earlier typing nor
// typing during the pause answers the next question.
void Console::pause(std::chrono::milliseconds duration, TypedKeys typed) {
  if (typed == TypedKeys::kDropped) terminal_.dropTypedKeys();
  terminal_.show(screen_);
  terminal_.sleep(duration);
  if (typed == TypedKeys::kDropped) terminal_.dropTypedKeys();
}

void Console::placeAt(std::size_t offset) {
  // The start is restored as it was, because it may itself stand past the end of a row, which the
  // arithmetic below would not tell from the next row's first cell.
  if (offset == 0) {
    screen_.cursorRow = editStartRow_;
    screen_.cursorCol = editStartCol_;
    return;
  }
  // Right after the last cell of a row the cursor stands past its end, as writing leaves it.
  const int linear = editStart_ + static_cast<int>(offset);
  // With 80 columns and a line started at row 3, column 1, editStart_ is 160. Offset 80 gives 240,
  // shown as row 3, column 81; offset 81 gives row 4, column 2.
  if (linear % kCols == 0) {
    screen_.cursorRow = linear / kCols;
    screen_.cursorCol = kCols + 1;
  } else {
    screen_.cursorRow = linear / kCols + 1;
    screen_.cursorCol = linear % kCols + 1;
  }
}

// Rewrites the buffer from one offset on, then extra blanks over the cells a shorter line no
// longer covers. The cursor is placed last, since the writing may scroll and shift the start of
// the line.
void Console::showEdit(const std::string& buffer, std::size_t from, std::size_t extra,
                       std::size_t position) {
  placeAt(from);
  if (from < buffer.size()) storeChars(std::string_view(buffer).substr(from));
  for (std::size_t i = 0; i < extra; ++i) storeChar(' ');
  placeAt(position);
}

// Reads keys until Enter and returns the line without moving to a new row, which is left to the
// callers. The buffer and the screen are changed together, with pos always between 0 and the
// buffer's size.
std::string Console::editLine() {
  screen_.editing = true;
  editStartRow_ = screen_.cursorRow;
  editStartCol_ = screen_.cursorCol;
  // A start past the end of row 3 counts as the first cell of row 4, where the first character
  // will land.
  editStart_ = screen_.cursorCol > kCols ? screen_.cursorRow * kCols
                                         : (screen_.cursorRow - 1) * kCols + screen_.cursorCol - 1;
  std::string& buffer = line_;
  buffer.clear();
  std::size_t pos = 0;
  bool insert = false;
  for (;;) {
    const Key key = waitKey();
    if (key.code == 13) break;
    switch (key.special) {
      case Special::kLeft:
        if (pos > 0) --pos;
        insert = false;
        placeAt(pos);
        continue;
      case Special::kRight:
        if (pos < buffer.size()) ++pos;
        insert = false;
        placeAt(pos);
        continue;
      case Special::kHome:
        pos = 0;
        insert = false;
        placeAt(pos);
        continue;
      case Special::kEnd:
        pos = buffer.size();
        insert = false;
        placeAt(pos);
        continue;
      case Special::kInsert:
        insert = !insert;
        continue;
      case Special::kDelete:
        if (pos < buffer.size()) {
          buffer.erase(pos, 1);
          showEdit(buffer, pos, 1, pos);
        }
        continue;
      // Skipped here, so that the code of such a key is never taken for a character.
      case Special::kOther:
        continue;
      case Special::kNone:
        break;
    }
    if (key.code == 8) {
      if (pos > 0) {
        --pos;
        buffer.erase(pos, 1);
        // One blank wipes the cell the tail has left: removing B from ABCD writes CD and a blank.
        showEdit(buffer, pos, 1, pos);
      }
    } else if (key.code == 27) {
      // Escape wipes the whole line.
      const std::size_t old = buffer.size();
      buffer.clear();
      pos = 0;
      showEdit(buffer, 0, old, 0);
    } else if (isEditable(key.code)) {
      const char c = static_cast<char>(key.code);
      // At the end of the line a key lengthens it in either mode; elsewhere it replaces a
      // character unless insert is on.
      if (insert || pos == buffer.size()) {
        if (buffer.size() >= kLineLimit) {
          terminal_.beep();
          continue;
        }
        buffer.insert(buffer.begin() + static_cast<std::ptrdiff_t>(pos), c);
      } else {
        buffer[pos] = c;
      }
      showEdit(buffer, pos, 0, pos + 1);
      ++pos;
    }
  }
  screen_.editing = false;
  return buffer;
}

std::string Console::readLineText(std::string_view prompt) {
  putItem(prompt);
  std::string line = editLine();
  newline();
  return line;
}

// Asks until the line is one number with only blanks around it. A blank line counts as 0, so a
// caller cannot tell it from a typed 0.
float Console::readNumber(std::string_view prompt) {
  for (;;) {
    putItem(prompt);
    putItem("? ");
    const std::string line = editLine();
    newline();
    std::size_t p = skipBlanks(line, 0);
    if (p == line.size()) return 0;
    const NumberScan scan = scanNumber(line, p);
    if (scan.overflow) {
      newline();
      putItem("Overflow");
      newline();
      putItem("Redo from start");
      newline();
      continue;
    }
    p = skipBlanks(line, scan.end);
    if (p == line.size()) return static_cast<float>(scan.value);
    newline();
    putItem("Redo from start");
    newline();
  }
}

// Takes the line as a single item, or returns nothing when more follows it. In quotes, commas and
// blanks are kept, and a missing closing quote takes the rest of the line. Without quotes a comma
// is refused and trailing spaces are dropped: "A, B" in quotes is accepted, the same without them
// is not.
std::optional<std::string> textItem(std::string_view line) {
  const std::size_t p = skipBlanks(line, 0);
  if (p == line.size()) return "";
  if (line[p] == '"') {
    const std::size_t close = line.find('"', p + 1);
    if (close == std::string::npos) return std::string(line.substr(p + 1));
    if (skipBlanks(line, close + 1) == line.size()) {
      return std::string(line.substr(p + 1, close - p - 1));
    }
  } else {
    const std::size_t comma = line.find(',', p);
    if (comma == std::string::npos) {
      std::string item(line.substr(p));
      while (!item.empty() && item.back() == ' ') item.pop_back();
      return item;
    }
  }
  return std::nullopt;
}

// Repeats the question until textItem accepts the line; an empty line is accepted as empty text.
// readLineText, by contrast, returns whatever was typed.
std::string Console::readText(std::string_view prompt) {
  for (;;) {
    putItem(prompt);
    putItem("? ");
    const std::string line = editLine();
    newline();
    if (std::optional<std::string> item = textItem(line)) return *item;
    newline();
    putItem("Redo from start");
    newline();
  }
}

}  // namespace console
