// The real terminal over ncursesw: the only file of the game that talks to curses.
//
// The 80 x 25 screen model is drawn into a region of the player's window (centred when the
// window is larger, with the border colour around it). Rows 1..24 are all the game ever
// writes, so a window of 80 x 24 shows everything; a smaller one shows a short message until
// it grows. Keys are read in raw mode, so that every control key reaches the game as its code:
// Ctrl-C ends the program, Ctrl-Z suspends it, and signals end it cleanly.
#define NCURSES_WIDECHAR 1
#include "console/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "console/glyphs.h"

namespace console {

namespace {

// Set by the signals that end the program; looked at whenever a wait is interrupted.
volatile std::sig_atomic_t pendingSignal = 0;

extern "C" void noteSignal(int number) { pendingSignal = number; }

void installSignals() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocked read returns, so the wait can end
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGTSTP, SIG_DFL);
}

[[noreturn]] void endBySignal() {
  const int number = pendingSignal;
  throw SessionEnded("ended by a signal", 128 + number);
}

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to
// the curses order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

struct CursesTerminal::State {
  Screen screen;            // the last screen shown, redrawn after a resize or a resume
  bool unicode = false;     // the locale can show the PC glyphs
  bool colour = false;      // the terminal has colours and NO_COLOR is not set
  bool bright = false;      // 16 colours; otherwise bright foregrounds are drawn bold
  bool open = false;
  int top = 0;              // where row 1 of the game stands in the window
  int left = 0;

  int pairFor(int fg, int bg) {
    if (!colour) return 0;
    const int f = bright ? (fg >= 8 ? kCursesColour[fg - 8] + 8 : kCursesColour[fg])
                         : kCursesColour[fg & 7];
    const int b = bright ? (bg >= 8 ? kCursesColour[bg - 8] + 8 : kCursesColour[bg])
                         : kCursesColour[bg & 7];
    const int pair = alloc_pair(f, b);
    return pair < 0 ? 0 : pair;
  }

  attr_t attributesFor(const Attr& a) const {
    attr_t result = A_NORMAL;
    if (colour) {
      if (!bright && a.fg >= 8) result |= A_BOLD;
      if (a.blink) result |= A_BLINK;
    } else {
      // Monochrome: the alert colours are bold; the danger colours reverse and blink.
      if (a.fg >= 8) result |= A_BOLD;
      if (a.blink) result |= A_BLINK | A_REVERSE;
    }
    return result;
  }

  void putCell(int y, int x, const Cell& cell) {
    cchar_t cc;
    wchar_t text[2] = {unicode ? static_cast<wchar_t>(pcGlyph(cell.ch))
                               : static_cast<wchar_t>(asciiMark(cell.ch)),
                       L'\0'};
    const int pair = pairFor(cell.attr.fg, cell.attr.bg);
    setcchar(&cc, text, attributesFor(cell.attr), static_cast<short>(pair), nullptr);
    mvadd_wch(y, x, &cc);
  }

  bool tooSmall() const { return LINES < kWorkRows || COLS < kCols; }

  void draw() {
    if (tooSmall()) {
      bkgdset(' ' | A_NORMAL);
      erase();
      const std::string message = "zelmo needs a window of at least 80 x 24; this one is " +
                                  std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
      mvaddnstr(0, 0, message.c_str(), COLS);
      curs_set(0);
      refresh();
      return;
    }
    const int rows = LINES >= kRows ? kRows : kWorkRows;
    top = (LINES - rows) / 2;
    left = (COLS - kCols) / 2;
    // The margin around the region takes the border colour.
    const Cell margin{' ', Attr{7, static_cast<std::uint8_t>(screen.border), false}};
    for (int y = 0; y < LINES; ++y) {
      for (int x = 0; x < COLS; ++x) {
        if (y >= top && y < top + rows && x >= left && x < left + kCols) continue;
        putCell(y, x, margin);
      }
    }
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= kCols; ++c) putCell(top + r - 1, left + c - 1, screen.at(r, c));
    }
    const int row = screen.cursorRow > rows ? rows : screen.cursorRow;
    const int col = screen.cursorCol > kCols ? kCols : screen.cursorCol;
    move(top + row - 1, left + col - 1);
    curs_set(screen.cursorShown() ? 1 : 0);
    refresh();
  }
};

CursesTerminal::CursesTerminal() : state_(std::make_unique<State>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("zelmo must be started in a terminal");
  }
  std::setlocale(LC_ALL, "");
  state_->unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(25);
  if (initscr() == nullptr) throw std::runtime_error("zelmo cannot use this terminal");
  state_->open = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  const char* noColour = std::getenv("NO_COLOR");
  if (has_colors() && (noColour == nullptr || *noColour == '\0')) {
    start_color();
    state_->colour = true;
    state_->bright = COLORS >= 16 && COLOR_PAIRS >= 256;
  }
  installSignals();
}

CursesTerminal::~CursesTerminal() {
  if (state_->open) {
    curs_set(1);
    endwin();
    state_->open = false;
  }
}

void CursesTerminal::show(const Screen& screen) {
  state_->screen = screen;
  state_->draw();
}

Key CursesTerminal::waitKey() {
  for (;;) {
    if (pendingSignal != 0) endBySignal();
    wint_t ch = 0;
    errno = 0;
    const int kind = get_wch(&ch);
    if (pendingSignal != 0) endBySignal();
    if (kind == ERR) {
      if (errno == EINTR) continue;
      throw SessionEnded("the terminal has gone", 1);
    }
    if (kind == KEY_CODE_YES) {
      switch (ch) {
        case KEY_RESIZE:
          state_->draw();
          continue;
        case KEY_LEFT: if (!state_->tooSmall()) return Key::special_key(Special::kLeft); continue;
        case KEY_RIGHT: if (!state_->tooSmall()) return Key::special_key(Special::kRight); continue;
        case KEY_HOME: if (!state_->tooSmall()) return Key::special_key(Special::kHome); continue;
        case KEY_END: if (!state_->tooSmall()) return Key::special_key(Special::kEnd); continue;
        case KEY_IC: if (!state_->tooSmall()) return Key::special_key(Special::kInsert); continue;
        case KEY_DC: if (!state_->tooSmall()) return Key::special_key(Special::kDelete); continue;
        case KEY_BACKSPACE: if (!state_->tooSmall()) return Key::character(8); continue;
        case KEY_ENTER: if (!state_->tooSmall()) return Key::character(13); continue;
        default: if (!state_->tooSmall()) return Key::special_key(Special::kOther); continue;
      }
    }
    // A character.
    if (ch == 3) throw SessionEnded("interrupted", 130);
    if (ch == 26) {
      // Ctrl-Z: give the terminal back, stop, and draw everything again on return.
      endwin();
      std::raise(SIGTSTP);
      refresh();
      clearok(curscr, TRUE);
      state_->draw();
      continue;
    }
    if (state_->tooSmall()) continue;
    if (ch == 27) {
      // Escape alone is Escape. Followed at once by more, it is Alt with a key or a sequence
      // that curses does not know: one key without a character code.
      nodelay(stdscr, TRUE);
      wint_t next = 0;
      const int more = get_wch(&next);
      if (more != ERR && (next == '[' || next == 'O')) {
        for (int i = 0; i < 32; ++i) {
          if (get_wch(&next) == ERR) break;
          if (next >= 0x40 && next <= 0x7E) break;
        }
      }
      nodelay(stdscr, FALSE);
      if (more == ERR) return Key::character(27);
      return Key::special_key(Special::kOther);
    }
    if (ch == 127) return Key::character(8);  // most terminals send DEL for Backspace
    if (ch < 128) return Key::character(static_cast<unsigned char>(ch));
    const int code = pcCode(static_cast<char32_t>(ch));
    if (code > 0) return Key::character(static_cast<unsigned char>(code));
    return Key::special_key(Special::kOther);
  }
}

void CursesTerminal::beep() { ::beep(); }

void CursesTerminal::sleep(std::chrono::milliseconds duration) {
  timespec left{static_cast<time_t>(duration.count() / 1000),
                static_cast<long>(duration.count() % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (pendingSignal != 0) endBySignal();
  }
}

void CursesTerminal::finish() {
  if (!state_->open) return;
  const Screen screen = state_->screen;
  curs_set(1);
  endwin();
  state_->open = false;
  // The last page, grey on black, so that it stays above the shell's prompt.
  int last = kWorkRows;
  auto blankRow = [&](int r) {
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = screen.at(r, c).ch;
      if (ch != ' ' && ch != 0) return false;
    }
    return true;
  };
  while (last > 0 && blankRow(last)) --last;
  std::string out = "\x1b[0;37;40m";
  for (int r = 1; r <= last; ++r) {
    std::string line;
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = screen.at(r, c).ch;
      if (state_->unicode) {
        const char32_t g = pcGlyph(ch);
        if (g < 0x80) {
          line += static_cast<char>(g);
        } else if (g < 0x800) {
          line += static_cast<char>(0xC0 | (g >> 6));
          line += static_cast<char>(0x80 | (g & 0x3F));
        } else {
          line += static_cast<char>(0xE0 | (g >> 12));
          line += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
          line += static_cast<char>(0x80 | (g & 0x3F));
        }
      } else {
        line += asciiMark(ch);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\x1b[K\n";
  }
  out += "\x1b[0m";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace console
