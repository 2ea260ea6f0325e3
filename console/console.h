// The text console: positioned printing with the wrapping and scrolling rules of the 80 x 25
// colour screen, colours and blinking, the cursor, one-key input and the line editor behind
// the prompted line, number and text input. Everything the player sees is printed here and
// everything the player types is read here.
#pragma once

#include <array>
#include <bitset>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// A text of n blanks (n below 0 counts as 0).
std::string spaces(int n);

// The one text item of a typed line as readText takes it (blanks around it dropped, or the
// text between quotes), or nothing when the line holds more than one item.
std::optional<std::string> textItem(std::string_view line);

// What a pause does with the keys typed before it ends.
enum class TypedKeys { kKept, kDropped };

class Console {
 public:
  explicit Console(Terminal& terminal) : terminal_(terminal) {}

  // Selects the colour text screen; called once before anything is printed.
  void openConsole();
  // Foreground 0..31 (16 and above blink), background 0..7, border 0..15.
  void setColor(int foreground, int background, int border);
  void setCursorVisible(bool visible);
  // Rows 1..24 become blanks in the current colours; cursor to (1, 1).
  void clearScreen();
  // Row 1..25, column 1..80; anything else throws failure 5 and leaves the cursor.
  void moveTo(int row, int column);
  void moveTo(Place place) { moveTo(place.row, place.column); }

  void putText(std::string_view text);
  void putLine(std::string_view text);
  // Like putText, but every byte takes one cell and shows its glyph: control codes do nothing
  // of their own. For texts read from files, which may hold any byte.
  void putGlyphs(std::string_view text);
  void putNumber(float x);
  void putNumberLine(float x);
  void putField(std::string_view pattern, float x);

  // One key, no echo; a key without a character code gives the zero character.
  std::string readKey();
  // Prompt, edited line, newline; the line exactly as typed.
  std::string readLineText(std::string_view prompt);
  // Prompt and "? ", edited line, newline; asks again until the answer is one number.
  float readNumber(std::string_view prompt);
  // Prompt and "? ", edited line, newline; asks again until the answer is one text item.
  std::string readText(std::string_view prompt);

  // Shows a text at a place in the alert colours and returns to the normal ones: how the bridge
  // reports a refused command or an event.
  void putAlert(Place place, std::string_view text) {
    colorAlert();
    moveTo(place);
    putText(text);
    colorNormal();
  }

  // The game's three colour settings.
  void colorNormal() { setColor(7, 1, 1); }
  void colorAlert() { setColor(15, 1, 1); }
  void colorDanger() { setColor(23, 4, 1); }

  // The top row of the area that a newline on row 24 scrolls: normally 1, so that rows 2 to 24
  // move up one row and the text of row 1 goes. A page may keep the rows above a higher top in
  // place while it prints (see ScrollRegion).
  int scrollTop() const { return scrollTop_; }
  // Row 1..24; anything else throws failure 5.
  void setScrollTop(int row);

  // Puts back a screen kept earlier (cells, cursor and border): undoes whatever was printed
  // since.
  void restoreScreen(const Screen& kept) {
    screen_ = kept;
    forgetScrolled();
  }

  // Forgets which cells scrolling has moved (see clearScrolled).
  void forgetScrolled() { scrolled_.fill({}); }
  // Blanks, in the current colours, the cells of rows `from` to `to` that scrolling has moved
  // (or brought in blank) since forgetScrolled and that nothing has been written over since:
  // what stays is what was written there.
  void clearScrolled(int from, int to);

  // Shows the screen, then waits for the given time. With kDropped the pause is there for the
  // player to see the screen: keys typed before it ends answer nothing.
  void pause(std::chrono::milliseconds duration, TypedKeys typed = TypedKeys::kKept);
  // Shows the screen as it is now (at the end of the program).
  void flush() { terminal_.show(screen_); }

  const Screen& screen() const { return screen_; }
  int row() const { return screen_.cursorRow; }
  int column() const { return screen_.cursorCol; }
  Attr attribute() const { return current_; }

  // Called with every key that the game takes from the terminal, before it acts on the key:
  // the game clock of a sitting counts them. An empty hook counts nothing.
  void onKey(std::function<void()> hook) { keyHook_ = std::move(hook); }
  // While off, the keys taken are not the game's (the offer of a hall of fame): the hook does
  // not hear them, so the game clock stands as a replay without the exchange has it.
  void hearKeys(bool on) { hearKeys_ = on; }

  // The line that the line editor holds: the one being typed while the editor waits (or when
  // the session ended during it), otherwise the last one it returned.
  const std::string& lineSoFar() const { return line_; }

 private:
  void newline();
  void writeChar(unsigned char c);  // the character rule, control actions included
  void storeChar(unsigned char c);  // deferred wrap, then one cell
  void storeChars(std::string_view text);  // storeChar for each character
  void writeChars(std::string_view text);  // writeChar for each character
  void storeRun(std::string_view run);     // cells from the cursor on; the run fits in the row
  void putItem(std::string_view text);
  // Moves to the next row when an item of that length does not fit in what is left of this one.
  void startItem(std::size_t length);
  void scrollUp();
  void fill(int row, Attr attr);
  Key waitKey();
  std::string editLine();
  // Writes the editor's buffer from index `from` on, then blanks `extra` cells after it, and
  // puts the cursor on the editing position.
  void showEdit(const std::string& buffer, std::size_t from, std::size_t extra,
                std::size_t position);
  void placeAt(std::size_t offset);  // cursor to an offset from the editor's start cell

  Terminal& terminal_;
  Screen screen_;
  Attr current_;
  int editStart_ = 0;     // linear cell index (0-based) of the editor's first character
  int editStartRow_ = 1;  // the cursor where the editor began
  int editStartCol_ = 1;
  std::string line_;  // the line editor's buffer
  std::function<void()> keyHook_;
  bool hearKeys_ = true;
  int scrollTop_ = 1;
  // The cells that scrolling has moved since forgetScrolled, by row from 1, and nothing wrote.
  std::array<std::bitset<kCols>, kRows> scrolled_{};
};

// While it lives, a newline on row 24 scrolls only rows `top` to 24: the rows below `top` move
// up one row, the text of row `top` goes, and the rows above stay where they are. Prompts
// answered at the foot of a page use it, so that refused answers scroll under the page instead
// of moving it. The scroll region in force before comes back when it ends.
class ScrollRegion {
 public:
  ScrollRegion(Console& con, int top) : con_(con), was_(con.scrollTop()) { con.setScrollTop(top); }
  ~ScrollRegion() { con_.setScrollTop(was_); }
  ScrollRegion(const ScrollRegion&) = delete;
  ScrollRegion& operator=(const ScrollRegion&) = delete;

 private:
  Console& con_;
  int was_;
};

}  // namespace console
