// What the real terminal is sent: the cells of the player's window as they should look, turned
// into the fewest bytes that bring the terminal there from what it shows now. The writer keeps
// its own picture of the terminal (every cell, the colours in force, the cursor), so that an
// update sends only the cells that changed, moves the cursor the cheapest way, and changes only
// the part of the colours that differs (a return from the alert colours to the normal ones is
// one foreground change). It knows the terminal only through the strings of its description,
// so it is pure: the curses backend fills those in, and the tests use made-up ones.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wire {

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to
// the terminal's order (black, red, green, yellow, blue, magenta, cyan, white).
inline constexpr short kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A colour given by its red, green and blue (0xRRGGBB), not by the terminal's palette: sent as
// the 24-bit rendition (ESC [ 38;2;R;G;B m), whatever the terminal's description says.
inline constexpr int kDirectColour = 1 << 24;
constexpr int directColour(std::uint32_t rgb) {
  return kDirectColour | static_cast<int>(rgb & 0xFFFFFF);
}
// Its rendition parameters, "38;2;R;G;B" for a foreground and "48;2;R;G;B" for a background: the
// form with semicolons, which every terminal that takes 24-bit colour reads.
std::string directParameters(bool foreground, int colour);

// The colours and attributes in force on the terminal. Colours are the terminal's numbers:
// -1 its own default, 0..7 black, red, green, yellow, blue, magenta, cyan, white, 8..15 their
// bright forms; or a direct colour (directColour).
struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool plain() const { return !bold && !blink && !reverse; }
  friend bool operator==(const Pen&, const Pen&) = default;
};

// One cell as the terminal shows it.
struct Paint {
  char32_t glyph = U' ';
  Pen pen;
  friend bool operator==(const Paint&, const Paint&) = default;
};

// The strings of the terminal's description that the writer uses. Parameterised strings take
// 0-based rows and columns and counts; an empty function or string is one the terminal lacks.
struct Capabilities {
  std::function<std::string(int row, int col)> cursorAddress;  // required
  std::function<std::string(int)> columnAddress, rowAddress;
  std::function<std::string(int)> right, left, up, down;  // by n cells
  std::function<std::string(int)> eraseChars;             // n cells from the cursor, which stays
  std::function<std::string(int)> foreground, background;
  std::string carriageReturn, backspace, lineFeed;  // lineFeed: down one row, same column
  std::string rightOne, upOne;
  std::string clearToEnd, clearToStart;  // the cursor's cell included, the cursor stays
  std::string clearScreen;               // also homes the cursor
  std::string plain, bold, blink, reverse;          // plain ends every attribute and colour
  std::string hideCursor, showCursor;
  // Bold, blinking and reverse end one by one (ESC [ 22 m, 25 m, 27 m), without the plain
  // rendition that ends the colours too; only where the rendition sequences are the standard
  // ones.
  bool endsAttributesAlone = false;
  bool backColourErase = false;  // erased cells take the background in force
  bool autoMargin = false;       // writing the last column moves on to the next row...
  bool deferredWrap = false;     // ...only when the next character comes
};

class ScreenWriter {
 public:
  explicit ScreenWriter(Capabilities caps);

  // The window's size; what it shows is unknown until the next update draws everything.
  void resize(int rows, int cols);
  // Something else has written to the terminal: the next update draws everything.
  void forget();

  // Fills `cells` (cols of them) with row `row` (0-based) of the screen as it should look. The
  // writer asks for each row as it comes to it, so that nobody keeps a second picture of the
  // whole screen beside the writer's own.
  using RowSource = std::function<void(int row, std::span<Paint> cells)>;

  // Appends to `out` what brings the terminal to the rows that `rows` gives, with the cursor at
  // (row, col), 0-based, shown or hidden.
  void update(const RowSource& rows, int cursorRow, int cursorCol, bool cursorShown,
              std::string& out) {
    updateRows(rows, {}, cursorRow, cursorCol, cursorShown, out);
  }
  // The same, for a caller that knows which rows can differ from the last update's: the rows
  // not flagged in `changed` are not asked for. An empty `changed` flags every row.
  void updateRows(const RowSource& rows, std::span<const bool> changed, int cursorRow,
                  int cursorCol, bool cursorShown, std::string& out);
  // Both, from `wanted` (rows x cols cells, row by row).
  void update(const std::vector<Paint>& wanted, int cursorRow, int cursorCol, bool cursorShown,
              std::string& out) {
    updateRows(wanted, {}, cursorRow, cursorCol, cursorShown, out);
  }
  void updateRows(const std::vector<Paint>& wanted, std::span<const bool> changed, int cursorRow,
                  int cursorCol, bool cursorShown, std::string& out);
  // Appends what ends every colour and attribute, as before the terminal is given back.
  void plainPen(std::string& out);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  bool erasable(const Paint& paint) const;
  void repaint(const RowSource& rows, std::string& out);
  void updateRow(int row, const Paint* want, std::string& out);
  void moveTo(int row, int col, std::string& out);
  // The cheapest way to a cell, from the cursor or from another cell.
  std::string movement(int row, int col) const;
  std::string movement(int fromRow, int fromCol, int row, int col) const;
  // The cheapest way along a row or up and down a column, if the terminal has one.
  std::optional<std::string> horizontal(int fromCol, int toCol) const;
  std::optional<std::string> vertical(int fromRow, int toRow) const;
  std::string penChange(const Pen& to) const;
  void setPen(const Pen& to, std::string& out);
  void put(int row, int col, const Paint& paint, std::string& out);
  bool skipped(int row, int col) const;

  Capabilities caps_;
  bool ansi_ = false;  // SGR parameters can be joined into one sequence
  // The part of showCursor that undoes hideCursor: the rest of it (xterm's "stop blinking")
  // stays in force once sent, so the cursor shown again needs only this part.
  std::string showAgain_;
  std::string fgParams_[16];
  std::string bgParams_[16];
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Paint> shown_;  // what the terminal shows
  std::vector<Paint> asked_;  // the row asked for
  bool known_ = false;        // shown_ is true
  Pen pen_;
  bool penKnown_ = false;
  int row_ = 0;  // the cursor
  int col_ = 0;
  bool cursorKnown_ = false;
  int cursorShown_ = -1;  // -1 unknown
  bool cursorSettled_ = false;  // the whole of showCursor has been sent since forget()
};

}  // namespace wire
