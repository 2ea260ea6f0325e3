// What the curses backend sends to the player's terminal: the screen model composed into the
// cells of the window (the 80 x 25 region, centred in a larger window with the border colour
// around it, or the message of a window too small), blinking cells turned by hand where the
// terminal cannot blink, and the bytes of the game's own writer (wire/screen_writer.h), which
// sends only what changed. Curses sets the terminal up and gives it back; it writes nothing
// after the start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminals/colours.h"
#include "wire/screen_writer.h"

namespace terminals {

class CursesOutput {
 public:
  CursesOutput() = default;
  CursesOutput(const CursesOutput&) = delete;
  CursesOutput& operator=(const CursesOutput&) = delete;

  // Once curses has the terminal: learns from its description, the environment and what the
  // player asked (`colours`) how to colour, blink and place the cursor (`unicode`: the locale
  // can show the PC glyphs), and takes the screen over.
  void start(bool unicode, ColourRequest colours);

  // The window's size, as the terminal says it now (curses' own windows are kept one column
  // wide: the writer keeps the one picture of the window).
  void measureWindow();
  int windowRows() const { return windowRows_; }
  int windowCols() const { return windowCols_; }

  bool unicode() const { return unicode_; }
  // The line of the terminal check page that says which colours are drawn.
  const std::string& colourLine() const { return colourLine_; }
  // The window is smaller than the game's working rows: keys answer nothing meanwhile.
  bool tooSmall() const;

  // Keeps the screen model; draws it, unless `held` (keys typed ahead are waiting, and the
  // next key changes the screen again): then it waits as stale for the next draw.
  void show(const console::Screen& screen, bool held);
  // The screen last shown has not been drawn yet.
  bool stale() const { return stale_; }
  // Sends everything that differs from what the terminal shows.
  void draw();
  // Everything again, from the model: after a resize, a resume, or whatever else may have
  // disturbed the terminal.
  void redrawAll();
  // A beep, or when the screen is held back, one at the next draw.
  void beep(bool held);

  // Milliseconds to the next turn of the blinking cells that the terminal cannot blink, or -1
  // while none are shown.
  int msToNextBlink() const;
  // Shows the blinking cells in the turn of the clock now.
  void updateBlink();

  // A line below the game's 25 rows, shown in windows of 26 rows or more (UTF-8), from the
  // next draw on; false when it is the line already kept.
  bool setStatusLine(const std::string& text);

  // Hands the terminal back to the shell: plain colours, the cursor shown, the shell's screen.
  void leave();
  // After leave: the last page's text grey on black, so that it stays above the shell's prompt.
  void printLastPage() const;

 private:
  // The terminal's colours and attributes for a cell of the game.
  wire::Pen penFor(const console::Attr& a) const;
  wire::Paint paintFor(const console::Cell& cell) const;
  // Where the game's rows go in the window, and where the cursor is, as the window should look
  // now; then each row of the window as it should look (the writer asks for them one by one).
  void compose();
  void composeRow(int y, std::span<wire::Paint> cells) const;
  bool softBlinking() const { return blinking_ && !hardBlink_; }

  console::Screen screen_;   // the last screen shown, redrawn after a resize or a resume
  bool unicode_ = false;     // the locale can show the PC glyphs
  Colours colours_ = Colours::kNone;  // the PC's own, the terminal's, or none
  bool bright_ = false;      // the terminal's 16 colours; otherwise bright foregrounds are bold
  std::string colourLine_;   // which, in words
  bool hardBlink_ = false;   // the terminal blinks by itself
  bool blinking_ = false;    // blinking cells are on the screen now
  bool blinkShown_ = true;   // their characters are shown in this turn of the alternation
  // What the terminal shows, and the bytes to change it.
  std::unique_ptr<wire::ScreenWriter> writer_;
  int windowRows_ = 0;
  int windowCols_ = 0;
  // The window as it should look: its size, the small window's message or the place of the
  // game's rows and of the status line.
  int width_ = 0;
  int height_ = 0;
  std::vector<std::string> tooSmall_;
  int top_ = 0;
  int left_ = 0;
  int gameRows_ = 0;
  bool statusRow_ = false;
  int cursorRow_ = 0;                // where the cursor should be, 0-based in the window
  int cursorCol_ = 0;
  bool cursorShown_ = false;
  bool stale_ = false;     // the screen last shown has not been drawn yet: keys were waiting
  bool beepOwed_ = false;  // a beep asked for while keys were waiting
  std::u32string status_;  // the line below the game's rows, where the window has room
};

}  // namespace terminals
