// The small terminal emulator.
#include "tests/support/terminal_emulator.h"

#include <algorithm>
#include <cstdlib>

namespace testing_support {

using wire::Paint;
using wire::Pen;

// Cells start as question marks, not blanks, so a place that was never written or erased stands
// out in a comparison.
TerminalEmulator::TerminalEmulator(int rows, int cols, EmulatorOptions options)
    : rows_(rows),
      cols_(cols),
      options_(options),
      cells_(static_cast<std::size_t>(rows * cols), Paint{U'?', Pen{}}) {}

// No unfinished sequence is carried over to the next call, so each call must be given whole escape
// sequences and whole characters.
void TerminalEmulator::feed(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      i = escape(bytes, i);
    } else if (b == '\r') {
      col_ = 0, pending_ = false, ++i;
    } else if (b == '\b') {
      col_ = std::max(col_ - 1, 0), pending_ = false, ++i;
    } else if (b == '\n') {
      // A line feed alone keeps the column; only a carriage return goes back to column 0.
      down(), ++i;
    } else if (b < 0x20) {
      ++i;  // shift-in and the like: nothing the screen shows
    } else {
      // The first byte gives the length and the top bits, and each further byte adds six: E2 94 80
      // starts as 2, becomes 0x94 and ends as 0x2500.
      const int length = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      char32_t g = length == 1 ? b : length == 2 ? (b & 0x1F) : (b & 0x0F);
      for (int k = 1; k < length && i + k < bytes.size(); ++k) {
        g = (g << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      }
      put(g);
      i += static_cast<std::size_t>(length);
    }
  }
}

// At the bottom the cells are not moved up; the scroll is only noted and the cursor stays on the
// last row.
void TerminalEmulator::down() {
  pending_ = false;
  if (++row_ >= rows_) {
    scrolled_ = true;
    row_ = rows_ - 1;
  }
}

void TerminalEmulator::put(char32_t glyph) {
  // In 80 columns the glyph at column 79 leaves the cursor there with the wrap pending; the next
  // glyph first goes to column 0 of the row below.
  if (pending_) {
    col_ = 0;
    down();
  }
  cells_[static_cast<std::size_t>(row_ * cols_ + col_)] = Paint{glyph, pen_};
  if (col_ < cols_ - 1) {
    ++col_;
  } else if (options_.deferredWrap) {
    pending_ = true;
  } else {
    // Wrapping at once means that filling the bottom right cell already counts as a scroll.
    col_ = 0;
    down();
  }
}

// Clears the cells from `from` up to but not including `to`. Of the pen only the background can
// carry over; foreground, bold, blink and reverse go back to their defaults.
void TerminalEmulator::erase(int from, int to) {
  const Paint blank{U' ', Pen{-1, options_.backColourErase ? pen_.bg : short(-1)}};
  for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(i)] = blank;
}

// Takes the sequence that starts at i and returns the index just past it, which may lie beyond the
// end of the text; the loop in feed stops on either.
std::size_t TerminalEmulator::escape(const std::string& s, std::size_t i) {
  if (s.compare(i, 2, "\x1b(") == 0) return i + 3;                        // a character set
  if (s.compare(i, 2, "\x1b=") == 0 || s.compare(i, 2, "\x1b>") == 0) return i + 2;  // keypad
  if (s.compare(i, 2, "\x1b[") != 0) {
    fault_ = "an unknown escape";
    // The length of an unknown escape cannot be told, so the rest of the bytes is dropped rather
    // than shown as text.
    return s.size();
  }
  // Parameters run up to the first byte from 0x40 to 0x7E, which names the operation.
  std::size_t end = i + 2;
  while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
  if (end >= s.size()) return s.size();
  const std::string params = s.substr(i + 2, end - i - 2);
  const char final = s[end];
  const bool privateMode = !params.empty() && params[0] == '?';
  std::vector<int> p;
  std::string part;
  // The added semicolon closes the last parameter. "5;;7" gives 5, -1, 7, and an empty list gives
  // a single -1, where -1 means left out.
  for (char c : (privateMode ? params.substr(1) : params) + ";") {
    if (c == ';') {
      p.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
      part.clear();
    } else {
      part += c;
    }
  }
  auto arg = [&](std::size_t k, int byDefault) {
    return k < p.size() && p[k] >= 0 ? p[k] : byDefault;
  };
  // Moving the cursor cancels a pending wrap; erasing and renditions leave it waiting.
  if (std::string("HGdABCDr").find(final) != std::string::npos) pending_ = false;
  if (privateMode || final == 't' || (final == 'l' && arg(0, 0) == 4)) {
    // Modes and window operations; of them only the cursor's visibility and its blinking show.
    if (privateMode) {
      // One sequence can set several modes, as "?12;25h" does, so every parameter is looked at.
      for (std::size_t k = 0; k < std::max<std::size_t>(p.size(), 1); ++k) {
        if (arg(k, 0) == 25) cursorShown_ = final == 'h';
        if (arg(k, 0) == 12) cursorBlinks_ = final == 'h';
      }
    }
  } else if (final == 'H') {
    // Positions are sent counted from 1 and kept from 0: "5;10H" goes to row 4, column 9, and a
    // bare "H" to the top left corner.
    row_ = arg(0, 1) - 1, col_ = arg(1, 1) - 1;
  } else if (final == 'r') {
    row_ = 0, col_ = 0;  // a scrolling region, here always the whole screen
  } else if (final == 'G') {
    col_ = arg(0, 1) - 1;
  } else if (final == 'd') {
    row_ = arg(0, 1) - 1;
  } else if (final == 'A') {
    // Relative moves stop at the screen's edge, while absolute ones are taken as sent and left to
    // the range check at the end.
    row_ = std::max(row_ - arg(0, 1), 0);
  } else if (final == 'B') {
    row_ = std::min(row_ + arg(0, 1), rows_ - 1);
  } else if (final == 'C') {
    col_ = std::min(col_ + arg(0, 1), cols_ - 1);
  } else if (final == 'D') {
    col_ = std::max(col_ - arg(0, 1), 0);
  } else if (final == 'K') {
    const int here = row_ * cols_ + col_;
    if (arg(0, 0) == 1) {
      // The cursor's own cell is erased too, hence the + 1.
      erase(row_ * cols_, here + 1);
    } else if (arg(0, 0) == 2) {
      erase(row_ * cols_, (row_ + 1) * cols_);
    } else {
      erase(here, (row_ + 1) * cols_);
    }
  } else if (final == 'J') {
    const int here = row_ * cols_ + col_;
    if (arg(0, 0) == 2) {
      erase(0, rows_ * cols_);
    } else if (arg(0, 0) == 0) {
      erase(here, rows_ * cols_);
    } else {
      fault_ = "an unknown erase";
    }
  } else if (final == 'X') {
    const int here = row_ * cols_ + col_;
    // The count may run past the row, but erasing stops at the row's end.
    erase(here, std::min(here + arg(0, 1), (row_ + 1) * cols_));
  } else if (final == 'm') {
    rendition(p);
  } else {
    fault_ = "an unknown sequence " + params + final;
  }
  if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= cols_) fault_ = "the cursor outside";
  return end + 1;
}

// Parameters apply from left to right, so "0;1;31" resets the pen, then sets bold, then colour 1.
// An omitted one counts as 0, so a bare "m" resets as well.
void TerminalEmulator::rendition(const std::vector<int>& params) {
  for (std::size_t k = 0; k < params.size(); ++k) {
    const int v = params[k];
    if (v <= 0) {
      pen_ = Pen{};
    } else if (v == 1) {
      pen_.bold = true;
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 22) {
      pen_.bold = false;
    } else if (v == 25) {
      pen_.blink = false;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = static_cast<short>(v - 30);
    } else if (v == 39) {
      pen_.fg = -1;
    } else if (v >= 40 && v <= 47) {
      pen_.bg = static_cast<short>(v - 40);
    } else if (v == 49) {
      pen_.bg = -1;
    } else if (v >= 90 && v <= 97) {
      // The bright colours follow the first eight: 91 becomes 9.
      pen_.fg = static_cast<short>(v - 90 + 8);
    } else if (v >= 100 && v <= 107) {
      pen_.bg = static_cast<short>(v - 100 + 8);
    } else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
      (v == 38 ? pen_.fg : pen_.bg) = static_cast<short>(params[k + 2]);
      // Steps over the colour's own parameters; otherwise the 5 in "38;5;208" would be read as
      // blink.
      k += 2;
    } else if ((v == 38 || v == 48) && k + 4 < params.size() && params[k + 1] == 2) {
      std::uint32_t rgb = 0;
      // Packs the three components with the first one highest: 255, 128, 0 becomes 0xFF8000.
      for (std::size_t i = k + 2; i <= k + 4; ++i) {
        if (params[i] < 0 || params[i] > 255) fault_ = "a colour component out of range";
        rgb = rgb << 8 | static_cast<std::uint32_t>(params[i] & 0xFF);
      }
      (v == 38 ? pen_.fg : pen_.bg) = wire::directColour(rgb);
      k += 4;
    } else if (v != 10) {
      fault_ = "an unknown rendition " + std::to_string(v);
    }
  }
}

// Bold and blink do not count between two blanks, and a reversed blank with foreground 4 matches a
// plain one with background 4. Any other pair must be equal in glyph and pen.
bool looksAlike(const Paint& a, const Paint& b) {
  if (a.glyph == U' ' && b.glyph == U' ') {
    auto background = [](const Pen& p) { return p.reverse ? p.fg : p.bg; };
    return background(a.pen) == background(b.pen);
  }
  return a == b;
}

}  // namespace testing_support
