// The real terminal over ncursesw: the only file of the game that talks to curses.
//
// The 80 x 25 screen model is drawn into a region of the player's window (centred when the
// window is larger, with the border colour around it). Rows 1..24 are all the game ever
// writes, so a window of 80 x 24 shows everything; a smaller one shows a short message until
// it grows, and the game waits meanwhile. Every show hands the whole model to curses, which
// sends only the cells that changed; a full repaint happens only after a resize or a resume.
//
// Keys are read in raw mode, so that every control key reaches the game as its code. Ctrl-C is
// the break key and ends the program; Ctrl-Z suspends it. Signals only set a flag and wake the
// wait through a pipe: the wait is one poll() on the keyboard and that pipe, with a timeout only
// while cells blink without the terminal's help, so an idle game costs no processor time.
#define NCURSES_WIDECHAR 1
#include "console/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/glyphs.h"
#include "console/key_mapping.h"

// term.h defines macros for every terminfo capability; these would clash with names below.
#undef lines
#undef columns

namespace console {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Without the terminal's own blinking, blinking cells show and hide their character in turns of
// this length, about the rate of the PC's text blink.
constexpr int kBlinkHalfPeriodMs = 500;

// Set by the signal handler, looked at whenever a wait wakes up.
volatile std::sig_atomic_t endSignal = 0;  // SIGTERM, SIGHUP, SIGINT, SIGQUIT
volatile std::sig_atomic_t resized = 0;    // SIGWINCH
volatile std::sig_atomic_t stopAsked = 0;  // SIGTSTP from outside (kill -TSTP)
volatile std::sig_atomic_t continued = 0;  // SIGCONT
int wakeWrite = -1;                        // write end of the self-pipe

extern "C" void noteSignal(int number) {
  const int saved = errno;
  switch (number) {
    case SIGWINCH:
      resized = 1;
      break;
    case SIGTSTP:
      stopAsked = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    default:
      if (endSignal == 0) endSignal = number;
  }
  if (wakeWrite >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
  }
  errno = saved;
}

// Signals that end the program. One that was ignored when the program started (nohup) stays
// ignored.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// PC colour numbers (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 grey) to
// the curses order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The game's normal colours, light grey on blue, in curses' numbers.
constexpr short kNormalFg = COLOR_WHITE;
constexpr short kNormalBg = COLOR_BLUE;

// A terminfo string capability, or nullptr when the terminal lacks it.
const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

void appendUtf8(std::string& out, char32_t g) {
  if (g < 0x80) {
    out += static_cast<char>(g);
  } else if (g < 0x800) {
    out += static_cast<char>(0xC0 | (g >> 6));
    out += static_cast<char>(0x80 | (g & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (g >> 12));
    out += static_cast<char>(0x80 | ((g >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (g & 0x3F));
  }
}

// Words of the message, wrapped to the given width.
std::vector<std::string> wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

struct CursesTerminal::State {
  SCREEN* terminal = nullptr;
  Screen screen;            // the last screen shown, redrawn after a resize or a resume
  bool open = false;        // curses owns the terminal
  bool unicode = false;     // the locale can show the PC glyphs
  bool colour = false;      // the terminal has colours and NO_COLOR is not set
  bool bright = false;      // 16 colours; otherwise bright foregrounds are drawn bold
  bool hardBlink = false;   // the terminal blinks by itself
  bool canSuspend = false;  // SIGTSTP was not ignored when the program started
  bool blinking = false;    // blinking cells are on the screen now
  bool blinkShown = true;   // their characters are shown in this turn of the alternation
  int emptyReads = 0;       // reads that found nothing although poll() said there was input
  KeyMapping keys;          // what the game makes of the keys read
  int wakeRead = -1;        // the self-pipe through which signals wake a wait
  int wakeWriteEnd = -1;
  std::vector<std::pair<int, struct sigaction>> savedActions;

  ~State() {
    for (const auto& [number, action] : savedActions) sigaction(number, &action, nullptr);
    wakeWrite = -1;
    if (wakeRead >= 0) close(wakeRead);
    if (wakeWriteEnd >= 0) close(wakeWriteEnd);
  }

  // --- drawing ---

  bool tooSmall() const { return LINES < kWorkRows || COLS < kCols; }

  int pairFor(int fg, int bg) const {
    if (!colour) return 0;
    const int f = bright && fg >= 8 ? kCursesColour[fg - 8] + 8 : kCursesColour[fg & 7];
    const int b = bright && bg >= 8 ? kCursesColour[bg - 8] + 8 : kCursesColour[bg & 7];
    if (f == kNormalFg && b == kNormalBg) return 0;
    const int pair = alloc_pair(f, b);
    return pair < 0 ? 0 : pair;
  }

  attr_t attributesFor(const Attr& a) const {
    attr_t result = A_NORMAL;
    if (colour) {
      if (!bright && a.fg >= 8) result |= A_BOLD;
    } else {
      // Monochrome: the bright (alert) colours are bold; blinking (danger) cells are reversed,
      // so that the three settings of the game stay apart.
      if (a.fg >= 8) result |= A_BOLD;
      if (a.blink) result |= A_REVERSE;
    }
    if (a.blink && hardBlink) result |= A_BLINK;
    return result;
  }

  void putCell(int y, int x, const Cell& cell) {
    // Without the terminal's blink, a blinking cell hides its character every other turn.
    const unsigned char code = cell.attr.blink && !hardBlink && !blinkShown ? ' ' : cell.ch;
    wchar_t text[2] = {
        unicode ? static_cast<wchar_t>(pcGlyph(code)) : static_cast<wchar_t>(asciiMark(code)),
        L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attributesFor(cell.attr),
             static_cast<short>(pairFor(cell.attr.fg, cell.attr.bg)), nullptr);
    mvadd_wch(y, x, &cc);
  }

  void drawTooSmall() {
    bkgdset(' ' | A_NORMAL);
    erase();
    const std::string message = "Zelmo needs a window of at least " + std::to_string(kCols) +
                                " x " + std::to_string(kWorkRows) + "; this one is " +
                                std::to_string(COLS) + " x " + std::to_string(LINES) +
                                ". The game goes on when the window is larger.";
    int y = 0;
    for (const std::string& line : wrap(message, std::max(COLS, 1))) {
      if (y >= LINES) break;
      mvaddnstr(y++, 0, line.c_str(), COLS);
    }
    blinking = false;
    leaveok(stdscr, TRUE);
    curs_set(0);
    refresh();
  }

  void draw() {
    if (tooSmall()) {
      drawTooSmall();
      return;
    }
    // A window of 24 rows shows the working area; row 25, which the game never writes, needs
    // one more.
    const int rows = LINES >= kRows ? kRows : kWorkRows;
    const int top = (LINES - rows) / 2;
    const int left = (COLS - kCols) / 2;
    // The margin around the region takes the border colour.
    const Cell margin{' ', Attr{7, static_cast<std::uint8_t>(screen.border), false}};
    for (int y = 0; y < LINES; ++y) {
      const bool inside = y >= top && y < top + rows;
      for (int x = 0; x < COLS; ++x) {
        if (inside && x == left) x += kCols;
        if (x < COLS) putCell(y, x, margin);
      }
    }
    blinking = false;
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        const Cell& cell = screen.at(r, c);
        // Blinking blanks look the same either way and need no timer.
        blinking = blinking || (cell.attr.blink && cell.ch != ' ' && cell.ch != 0);
        putCell(top + r - 1, left + c - 1, cell);
      }
    }
    const int row = std::min(screen.cursorRow, rows);
    const int col = std::min(screen.cursorCol, kCols);
    move(top + row - 1, left + col - 1);
    // With the cursor hidden its place does not matter, and curses need not move it.
    leaveok(stdscr, screen.cursorShown() ? FALSE : TRUE);
    curs_set(screen.cursorShown() ? 1 : 0);
    refresh();
  }

  // Everything again, from the model: after a resize, a resume, or whatever else may have
  // disturbed the terminal.
  void redrawAll() {
    clearok(curscr, TRUE);
    draw();
  }

  // --- blinking ---

  bool softBlinking() const { return blinking && !hardBlink; }

  static long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
  }

  int msToNextBlink() const {
    return kBlinkHalfPeriodMs - static_cast<int>(nowMs() % kBlinkHalfPeriodMs) + 1;
  }

  void updateBlink() {
    const bool shown = (nowMs() / kBlinkHalfPeriodMs) % 2 == 0;
    if (shown == blinkShown) return;
    blinkShown = shown;
    if (softBlinking()) draw();
  }

  // --- signals, size, suspension ---

  void applyWindowSize() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
      return;
    }
    if (size.ws_row != LINES || size.ws_col != COLS) resize_term(size.ws_row, size.ws_col);
  }

  void drainWakePipe() const {
    char buffer[64];
    while (read(wakeRead, buffer, sizeof buffer) > 0) {
    }
  }

  // Ctrl-Z or SIGTSTP: give the terminal back, stop the whole job, and on return draw
  // everything again exactly as it was.
  void suspend() {
    if (!canSuspend) return;
    endwin();
    struct sigaction standard {};
    struct sigaction ours {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGTSTP, &standard, &ours);
    kill(0, SIGTSTP);  // stops here until the shell continues the job
    sigaction(SIGTSTP, &ours, nullptr);
    continued = 0;
    resume();
  }

  void resume() {
    reset_prog_mode();
    applyWindowSize();
    redrawAll();
  }

  // Acts on whatever the signal handler noted since the last look.
  void handleSignals() {
    drainWakePipe();
    if (endSignal != 0) {
      const int number = endSignal;
      throw SessionEnded("ended by a signal", 128 + number, number);
    }
    if (stopAsked != 0) {
      stopAsked = 0;
      suspend();
    }
    if (continued != 0) {
      // Stopped and continued from outside: the shell may have changed the terminal meanwhile.
      continued = 0;
      resume();
    }
    if (resized != 0) {
      resized = 0;
      applyWindowSize();
      redrawAll();
    }
  }

  enum class Wake { kInput, kOther, kHangUp };

  // Sleeps until a key is waiting (when forKey), a signal arrives or timeoutMs passes (-1: no
  // limit), turning blinking cells meanwhile.
  Wake idle(int timeoutMs, bool forKey) {
    int timeout = timeoutMs;
    if (softBlinking())
      timeout = timeout < 0 ? msToNextBlink() : std::min(timeout, msToNextBlink());
    pollfd fds[2] = {{wakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    const int ready = poll(fds, forKey ? 2 : 1, timeout);
    updateBlink();
    if (ready <= 0) return Wake::kOther;
    if (forKey && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Wake::kHangUp;
    if (forKey && (fds[1].revents & POLLIN) != 0) return Wake::kInput;
    return Wake::kOther;
  }

  [[noreturn]] static void terminalGone() {
    throw SessionEnded("the terminal has gone", 1, 0, false, true);
  }

  // The event of a key that curses knows by its code.
  static InputEvent forKeyCode(wint_t code) {
    switch (code) {
      case KEY_LEFT:
        return InputEvent::key(NamedKey::kLeft);
      case KEY_RIGHT:
        return InputEvent::key(NamedKey::kRight);
      case KEY_HOME:
        return InputEvent::key(NamedKey::kHome);
      case KEY_END:
        return InputEvent::key(NamedKey::kEnd);
      case KEY_IC:
        return InputEvent::key(NamedKey::kInsert);
      case KEY_DC:
        return InputEvent::key(NamedKey::kDelete);
      case KEY_BACKSPACE:
        return InputEvent::key(NamedKey::kBackspace);
      case KEY_ENTER:
        return InputEvent::key(NamedKey::kEnter);
      default:
        return InputEvent::key(NamedKey::kOther);
    }
  }

  Key waitKey() {
    for (;;) {
      handleSignals();
      wint_t ch = 0;
      const int kind = get_wch(&ch);
      if (kind == ERR) {
        // poll() said there was input, yet nothing came three times: the end of input.
        if (emptyReads >= 3) terminalGone();
        switch (idle(-1, true)) {
          case Wake::kHangUp:
            terminalGone();
          case Wake::kInput:
            ++emptyReads;
            break;
          case Wake::kOther:
            break;
        }
        continue;
      }
      emptyReads = 0;
      InputEvent event;
      if (kind == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) {
          applyWindowSize();
          redrawAll();
          continue;
        }
        if (tooSmall()) continue;  // the player cannot see what the key would answer
        event = forKeyCode(ch);
      } else {
        if (ch == 3) throw SessionEnded("interrupted", 130, 0, true);  // Ctrl-C, the break key
        if (ch == 26) {                                                // Ctrl-Z
          suspend();
          continue;
        }
        if (tooSmall()) continue;
        event = InputEvent::typed(static_cast<char32_t>(ch));
      }
      std::optional<Key> key = keys.feed(event);
      // After an Escape: whatever curses already holds belongs to the same key; the Escape
      // timeout has passed by now, so an empty queue means nothing more came in time.
      while (!key && keys.pending()) {
        wint_t next = 0;
        const int more = get_wch(&next);
        key = keys.feed(more == ERR            ? InputEvent::nothingMore()
                        : more == KEY_CODE_YES ? forKeyCode(next)
                                               : InputEvent::typed(static_cast<char32_t>(next)));
      }
      if (key) return *key;
    }
  }

  void sleep(std::chrono::milliseconds duration) {
    const auto deadline = SteadyClock::now() + duration;
    for (;;) {
      handleSignals();
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return;
      idle(static_cast<int>(left.count()) + 1, false);
    }
  }

  void installSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
    wakeRead = fds[0];
    wakeWriteEnd = fds[1];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    auto install = [&](int number, bool unlessIgnored) {
      struct sigaction old {};
      sigaction(number, nullptr, &old);
      if (unlessIgnored && old.sa_handler == SIG_IGN) return false;
      sigaction(number, &action, &old);
      savedActions.emplace_back(number, old);
      return true;
    };
    for (int number : kEndSignals) install(number, true);
    canSuspend = install(SIGTSTP, true);
    install(SIGCONT, false);
    install(SIGWINCH, false);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction old {};
    sigaction(SIGPIPE, &ignore, &old);
    savedActions.emplace_back(SIGPIPE, old);
  }
};

CursesTerminal::CursesTerminal() : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  std::setlocale(LC_ALL, "");
  s.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // Our handlers go in first, so that curses does not install its own.
  s.installSignals();
  // The terminal must be known and able to place the cursor; a "dumb" one cannot show a page.
  const char* type = std::getenv("TERM");
  const std::string name = type != nullptr ? type : "";
  int setupError = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setupError) != OK) {
    throw std::runtime_error("cannot use the terminal type '" + name + "'");
  }
  const bool placesCursor = capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!placesCursor) {
    throw std::runtime_error("the terminal type '" + name + "' cannot place the cursor");
  }
  s.terminal = newterm(nullptr, stdout, stdin);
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
  idlok(stdscr, TRUE);  // scrolling the working area moves rows instead of rewriting them
  typeahead(-1);        // a page is always sent whole before the next key is taken
  const char* noColour = std::getenv("NO_COLOR");
  if (has_colors() && (noColour == nullptr || *noColour == '\0')) {
    start_color();
    // Pair 0 becomes the game's normal colours. Curses ends every update in pair 0; when that
    // is the colour of most cells, an update that starts and ends in it sends no colours at all.
    assume_default_colors(kNormalFg, kNormalBg);
    s.colour = true;
    s.bright = COLORS >= 16 && COLOR_PAIRS >= 64;
  }
  // The terminal's blink, unless it has none or cannot blink coloured cells.
  const int noColourVideo = tigetnum("ncv");
  s.hardBlink =
      (termattrs() & A_BLINK) != 0 && !(s.colour && noColourVideo > 0 && (noColourVideo & 8) != 0);
}

CursesTerminal::~CursesTerminal() {
  State& s = *state_;
  if (s.open) {
    curs_set(1);
    endwin();
    s.open = false;
  }
  if (s.terminal != nullptr) delscreen(s.terminal);
}

void CursesTerminal::show(const Screen& screen) {
  state_->screen = screen;
  state_->draw();
}

Key CursesTerminal::waitKey() { return state_->waitKey(); }

void CursesTerminal::beep() { ::beep(); }

void CursesTerminal::sleep(std::chrono::milliseconds duration) { state_->sleep(duration); }

void CursesTerminal::finish() {
  State& s = *state_;
  if (!s.open) return;
  curs_set(1);
  endwin();
  s.open = false;
  // The last page, grey on black, so that it stays above the shell's prompt.
  const Screen& screen = s.screen;
  auto blankRow = [&](int r) {
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = screen.at(r, c).ch;
      if (ch != ' ' && ch != 0) return false;
    }
    return true;
  };
  int last = kWorkRows;
  while (last > 0 && blankRow(last)) --last;
  const char* foreground = capability("setaf");
  const char* background = capability("setab");
  const char* eraseLine = capability("el");
  const char* plain = capability("sgr0");
  std::string out;
  if (s.colour && foreground != nullptr && background != nullptr) {
    out += tiparm(foreground, COLOR_WHITE);
    out += tiparm(background, COLOR_BLACK);
  }
  for (int r = 1; r <= last; ++r) {
    std::string line;
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = screen.at(r, c).ch;
      if (s.unicode) {
        appendUtf8(line, pcGlyph(ch));
      } else {
        line += asciiMark(ch);
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    if (eraseLine != nullptr) out += eraseLine;
    out += '\n';
  }
  if (plain != nullptr) out += plain;
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace console
