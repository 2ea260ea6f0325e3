// The screen model: 25 rows of 80 cells, each a character byte with its colours, plus the
// cursor and the border colour. It is pure data; the console writes it and a terminal
// backend draws it. Rows and columns are numbered from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kWorkRows = 24;  // newlines, scrolling and clearing stay in rows 1..24

// A place on the screen: row 1..25, column 1..80.
struct Place {
  int row;
  int column;
  // The place n columns further to the right on the same row.
  constexpr Place right(int n) const { return {row, column + n}; }
};

// Colours are those of the 16-colour PC text palette: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms (15 bright white).
struct Attr {
  std::uint8_t fg = 7;  // 0..15
  std::uint8_t bg = 0;  // 0..7
  bool blink = false;
  friend bool operator==(const Attr&, const Attr&) = default;
};

// A cell's colours in one byte, as the PC's text memory keeps them: the foreground in the low
// four bits, the background in the next three, blinking in the top bit. The saved game keeps
// its screen in this form, and the browser's page draws from it.
inline constexpr unsigned kForegroundMask = 0x0F;
inline constexpr unsigned kBackgroundShift = 4;
inline constexpr unsigned kBackgroundMask = 0x07;
inline constexpr unsigned kBlinkBit = 0x80;

constexpr std::uint8_t attributeByte(const Attr& a) {
  return static_cast<std::uint8_t>((a.fg & kForegroundMask) |
                                   ((a.bg & kBackgroundMask) << kBackgroundShift) |
                                   (a.blink ? kBlinkBit : 0u));
}

constexpr Attr attrOfByte(unsigned b) {
  return Attr{static_cast<std::uint8_t>(b & kForegroundMask),
              static_cast<std::uint8_t>((b >> kBackgroundShift) & kBackgroundMask),
              (b & kBlinkBit) != 0};
}

struct Cell {
  unsigned char ch = ' ';  // one byte of the PC character set
  Attr attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Screen {
  std::array<std::array<Cell, kCols>, kRows> cells{};
  int cursorRow = 1;           // 1..25
  int cursorCol = 1;           // 1..81; 81 stands past the end of the row (deferred wrap)
  bool cursorVisible = true;   // the game's setting
  bool editing = false;        // the line editor waits: the cursor shows whatever the setting
  int border = 0;              // 0..15

  Cell& at(int row, int col) { return cells[row - 1][col - 1]; }
  const Cell& at(int row, int col) const { return cells[row - 1][col - 1]; }
  bool cursorShown() const { return cursorVisible || editing; }

  // The 80 characters of a row, as stored (zero characters included).
  std::string rowText(int row) const {
    std::string text;
    for (const Cell& c : cells[row - 1]) text += static_cast<char>(c.ch);
    return text;
  }
};

}  // namespace console
