// Just enough of a terminal to read back what the game's writer sends: the cursor movements,
// erasing, the renditions and the cursor's visibility and blinking of the standard (ECMA-48)
// sequences, and UTF-8 text, with the last column's deferred wrap. The set-up sequences of a terminal session
// (modes, the alternate screen) are taken and ignored; any other sequence is a fault, named by
// fault(). Used by the writer's tests and by the benchmark's comparison of two sessions.
#pragma once

#include <string>
#include <vector>

#include "wire/screen_writer.h"

namespace testing_support {

struct EmulatorOptions {
  bool backColourErase = true;  // erased cells take the background in force
  bool deferredWrap = true;     // writing the last column waits to wrap until the next text
};

class TerminalEmulator {
 public:
  TerminalEmulator(int rows, int cols, EmulatorOptions options = {});

  void feed(const std::string& bytes);

  const wire::Paint& at(int row, int col) const { return cells_[row * cols_ + col]; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorShown() const { return cursorShown_; }
  // The cursor blinks (xterm's mode 12), as a terminal may start.
  bool cursorBlinks() const { return cursorBlinks_; }
  // The screen moved up: something was written past the last row.
  bool scrolled() const { return scrolled_; }
  const std::string& fault() const { return fault_; }

 private:
  void down();
  void put(char32_t glyph);
  void erase(int from, int to);
  std::size_t escape(const std::string& bytes, std::size_t at);
  void rendition(const std::vector<int>& params);

  int rows_;
  int cols_;
  EmulatorOptions options_;
  std::vector<wire::Paint> cells_;
  wire::Pen pen_;
  int row_ = 0;
  int col_ = 0;
  bool pending_ = false;  // the last column was written: the next text starts a new row
  bool cursorShown_ = true;
  bool cursorBlinks_ = true;
  bool scrolled_ = false;
  std::string fault_;
};

// What the player sees of two cells is the same: a blank shows only its background (the
// foreground, when it is reversed).
bool looksAlike(const wire::Paint& a, const wire::Paint& b);

}  // namespace testing_support
