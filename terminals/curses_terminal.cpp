// The real terminal over ncursesw: the session that takes the player's terminal over and gives
// it back, and the seam of the game's terminal over the backend's output (curses_output.h:
// composing, blinking, the writer's bytes) and input (curses_input.h: keys, signals, pauses).
// These three files are the only ones of the game that talk to curses.
//
// The 80 x 25 screen model is drawn into a region of the player's window (centred when the
// window is larger, with the border colour around it). Rows 1..24 are all the game ever
// writes, so a window of 80 x 24 shows everything; a smaller one shows a short message until
// it grows, and the game waits meanwhile. While keys typed ahead are waiting, a show is held
// back: the next key changes the screen again, and only the screen that waits for a key that
// has not come yet, or that a pause shows (unless the keys were typed ahead of the command that
// pauses), needs to reach the terminal. A pause whose screen is held back passes at once:
// nobody sees it.
#define NCURSES_WIDECHAR 1
#include "terminals/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "terminals/curses_input.h"
#include "terminals/curses_output.h"

// term.h defines macros for every terminfo capability; these would clash with names below.
#undef lines
#undef columns

namespace terminals {

struct CursesTerminal::State {
  SCREEN* terminal = nullptr;
  bool open = false;  // curses owns the terminal
  CursesOutput output;
  CursesInput input{output};
};

CursesTerminal::CursesTerminal(ColourRequest colours) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  // The player's character set, and nothing else of the locale: numbers are read and written in
  // the game's own way, the messages are English, and no other part of the locale is loaded.
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // Our handlers go in first, so that curses does not install its own.
  s.input.start(unicode);
  // The terminal must be known and able to place the cursor; a "dumb" one cannot show a page.
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    // One row of 80 with the program's name before it.
    throw std::runtime_error(
        "TERM is not set; set it to the terminal's type, e.g. TERM=xterm-256color");
  }
  const std::string name = type;
  int setupError = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setupError) != OK) {
    throw std::runtime_error("cannot use the terminal type '" + name + "'");
  }
  char* address = tigetstr("cup");
  const bool placesCursor = address != nullptr && address != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!placesCursor) {
    throw std::runtime_error("the terminal type '" + name + "' cannot place the cursor");
  }
  // Curses keeps pictures of the window of its own, which the game's writer never uses (it keeps
  // the one picture of the window): they are made one column wide, by the COLUMNS that curses
  // reads as it starts, and the program keeps the window's size itself.
  const char* columns = std::getenv("COLUMNS");
  const std::optional<std::string> playersColumns =
      columns != nullptr ? std::optional<std::string>(columns) : std::nullopt;
  setenv("COLUMNS", "1", 1);
  s.terminal = newterm(nullptr, stdout, stdin);
  if (playersColumns) {
    setenv("COLUMNS", playersColumns->c_str(), 1);
  } else {
    unsetenv("COLUMNS");
  }
  if (s.terminal == nullptr)
    throw std::runtime_error("cannot use the terminal type '" + name + "'");
  s.open = true;
  // Escape must answer at once; curses waits this long for the rest of a key's sequence.
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);  // the wait for a key is our own poll()
  intrflush(stdscr, FALSE);
  meta(stdscr, TRUE);
  s.output.start(unicode, colours);
}

CursesTerminal::~CursesTerminal() {
  State& s = *state_;
  if (s.open) {
    s.output.leave();
    s.open = false;
  }
  if (s.terminal != nullptr) delscreen(s.terminal);
}

void CursesTerminal::show(const Screen& screen) {
  State& s = *state_;
  s.output.show(screen, s.input.keysWaiting());
}

Key CursesTerminal::waitKey() { return state_->input.waitKey(); }

void CursesTerminal::beep() {
  State& s = *state_;
  s.output.beep(s.input.keysWaiting());
}

void CursesTerminal::dropTypedKeys() { state_->input.dropTypedKeys(); }

std::optional<Key> CursesTerminal::keyWithin(std::chrono::milliseconds timeout) {
  return state_->input.nextKey(std::max<long long>(0, timeout.count()));
}

void CursesTerminal::setStatusLine(const std::string& text) {
  State& s = *state_;
  if (s.output.setStatusLine(text) && s.open) s.output.draw();
}

std::string CursesTerminal::colourLine() const { return state_->output.colourLine(); }

void CursesTerminal::sleep(std::chrono::milliseconds duration) { state_->input.sleep(duration); }

void CursesTerminal::finish() {
  State& s = *state_;
  if (!s.open) return;
  s.output.leave();
  s.open = false;
  s.output.printLastPage();
}

}  // namespace terminals
