// The real terminal over ncursesw: the only file of the game that talks to curses.
//
// The 80 x 25 screen model is drawn into a region of the player's window (centred when the
// window is larger, with the border colour around it). Rows 1..24 are all the game ever
// writes, so a window of 80 x 24 shows everything; a smaller one shows a short message until
// it grows, and the game waits meanwhile. Curses sets the terminal up, reads the keys and gives
// the terminal back; the cells are sent by the game's own writer (screen_writer.h), which sends
// only what changed and the least of every colour change. A full repaint happens only after a
// resize or a resume. While keys typed ahead are waiting, a show is held back: the next key
// changes the screen again, and only the screen that waits for a key that has not come yet, or
// that a pause shows (unless the keys were typed ahead of the command that pauses), needs to
// reach the terminal. A pause whose screen is held back passes at once: nobody sees it.
//
// Keys are read in raw mode, so that every control key reaches the game as its code. Ctrl-C is
// the break key and ends the program; Ctrl-Z suspends it. Curses reads the bytes and knows the
// sequences of the named keys; the bytes of typed characters are decoded here (utf8_decoder.h),
// so that bytes that are no character are keys the game refuses and take nothing with them.
// Otherwise only the end of the input ends the program: a hang-up, the end of a file, EIO.
// Signals only set a flag and wake the wait through a pipe: the wait is one poll() on the
// keyboard and that pipe, with a timeout only while cells blink without the terminal's help, so
// an idle game costs no processor time.
#define NCURSES_WIDECHAR 1
#include "terminals/curses_terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/glyphs.h"
#include "wire/key_mapping.h"
#include "wire/screen_writer.h"
#include "wire/utf8_decoder.h"
#include "terminals/small_window.h"

// term.h defines macros for every terminfo capability; these would clash with names below.
#undef lines
#undef columns

namespace terminals {

using console::appendUtf8;
using console::asciiMark;
using console::Attr;
using console::Cell;
using console::kWorkRows;
using console::pcGlyph;
using wire::Capabilities;
using wire::InputEvent;
using wire::kTerminalColour;
using wire::KeyMapping;
using wire::NamedKey;
using wire::Paint;
using wire::Pen;
using wire::ScreenWriter;
using wire::Utf8Decoder;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Without the terminal's own blinking, blinking cells show and hide their character in turns of
// this length, about the rate of the PC's text blink.
constexpr int kBlinkHalfPeriodMs = 500;

// How long the rest of a character of several bytes may take to follow its first byte before
// the character counts as broken: as long as curses waits for the rest of an Escape sequence.
constexpr int kCharacterRestMs = 25;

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

// A terminfo string capability, or nullptr when the terminal lacks it.
const char* capability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

// A parameterised capability with its arguments, or an empty function when the terminal lacks it.
std::function<std::string(int)> parameterised(const char* name) {
  const char* value = capability(name);
  if (value == nullptr) return {};
  return [value](int n) { return std::string(tiparm(value, n)); };
}

std::string plainCapability(const char* name) {
  const char* value = capability(name);
  return value != nullptr ? value : "";
}

// What the writer needs to know of the terminal, from its description.
Capabilities describeTerminal(bool colour) {
  Capabilities caps;
  const char* address = capability("cup");
  caps.cursorAddress = [address](int row, int col) {
    return std::string(tiparm(address, row, col));
  };
  caps.columnAddress = parameterised("hpa");
  caps.rowAddress = parameterised("vpa");
  caps.right = parameterised("cuf");
  caps.left = parameterised("cub");
  caps.up = parameterised("cuu");
  caps.down = parameterised("cud");
  caps.eraseChars = parameterised("ech");
  if (colour) {
    caps.foreground = parameterised("setaf");
    caps.background = parameterised("setab");
  }
  caps.carriageReturn = plainCapability("cr");
  caps.backspace = plainCapability("cub1");
  caps.rightOne = plainCapability("cuf1");
  caps.upOne = plainCapability("cuu1");
  // A line feed goes straight down only while the terminal's driver does not add a return.
  termios modes{};
  if (plainCapability("cud1") == "\n" && tcgetattr(STDOUT_FILENO, &modes) == 0 &&
      ((modes.c_oflag & OPOST) == 0 || (modes.c_oflag & ONLCR) == 0)) {
    caps.lineFeed = "\n";
  }
  caps.clearToEnd = plainCapability("el");
  caps.clearToStart = plainCapability("el1");
  caps.clearScreen = plainCapability("clear");
  caps.plain = plainCapability("sgr0");
  caps.bold = plainCapability("bold");
  caps.blink = plainCapability("blink");
  caps.reverse = plainCapability("rev");
  caps.hideCursor = plainCapability("civis");
  caps.showCursor = plainCapability("cnorm");
  caps.backColourErase = tigetflag("bce") > 0;
  caps.autoMargin = tigetflag("am") > 0;
  caps.deferredWrap = tigetflag("xenl") > 0;
  return caps;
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
  bool inputPolled = false;  // poll() last said the keyboard had input for curses
  KeyMapping keys;          // what the game makes of the keys read
  int wakeRead = -1;        // the self-pipe through which signals wake a wait
  int wakeWriteEnd = -1;
  std::vector<std::pair<int, struct sigaction>> savedActions;
  std::unique_ptr<ScreenWriter> writer;  // what the terminal shows, and the bytes to change it
  std::vector<Paint> wanted;             // the window as it should look
  int cursorRow = 0;                     // where the cursor should be, 0-based in the window
  int cursorCol = 0;
  bool cursorShown = false;
  bool stale = false;     // the screen last shown has not been drawn yet: keys were waiting
  bool typedAhead = false;  // more keys were already waiting when the last key was taken
  bool inputSeen = false;   // poll() found input that no read of curses has taken since
  bool beepOwed = false;  // a beep asked for while keys were waiting
  // Typed bytes to characters: UTF-8, or the locale's own single bytes.
  Utf8Decoder utf8;
  // What curses has delivered and no read has taken yet, decoded: OK with a character, or
  // KEY_CODE_YES with a key code.
  std::deque<std::pair<int, wint_t>> decoded;
  // Keys read during a pause, in the order typed, for the next waits.
  std::u32string status;  // the line below the game's rows, where the window has room
  std::deque<std::pair<int, wint_t>> typed;

  ~State() {
    for (const auto& [number, action] : savedActions) sigaction(number, &action, nullptr);
    wakeWrite = -1;
    if (wakeRead >= 0) close(wakeRead);
    if (wakeWriteEnd >= 0) close(wakeWriteEnd);
  }

  // --- drawing ---

  bool tooSmall() const { return LINES < kWorkRows || COLS < kCols; }

  // The terminal's colours and attributes for a cell of the game.
  Pen penFor(const Attr& a) const {
    Pen pen;
    if (colour) {
      pen.fg = static_cast<short>(kTerminalColour[a.fg & 7] + (bright && a.fg >= 8 ? 8 : 0));
      pen.bg = kTerminalColour[a.bg & 7];
      pen.bold = !bright && a.fg >= 8;
    } else {
      // Monochrome: the bright (alert) colours are bold; blinking (danger) cells are reversed,
      // so that the three settings of the game stay apart.
      pen.bold = a.fg >= 8;
      pen.reverse = a.blink;
    }
    pen.blink = a.blink && hardBlink;
    return pen;
  }

  Paint paintFor(const Cell& cell) const {
    // Without the terminal's blink, a blinking cell hides its character every other turn.
    const unsigned char code = cell.attr.blink && !hardBlink && !blinkShown ? ' ' : cell.ch;
    return Paint{unicode ? pcGlyph(code) : static_cast<char32_t>(asciiMark(code)),
                 penFor(cell.attr)};
  }

  // The whole window as it should look now.
  void compose() {
    const int width = std::max(COLS, 0);
    const int height = std::max(LINES, 0);
    wanted.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Paint{});
    blinking = false;
    const Pen normal = penFor(Attr{7, 1, false});
    if (tooSmall()) {
      std::fill(wanted.begin(), wanted.end(), Paint{U' ', normal});
      const std::vector<std::string> lines = smallWindowMessage(width, height, kCols, kWorkRows);
      for (std::size_t y = 0; y < lines.size() && static_cast<int>(y) < height; ++y) {
        for (std::size_t x = 0; x < lines[y].size() && static_cast<int>(x) < width; ++x) {
          wanted[y * static_cast<std::size_t>(width) + x] =
              Paint{static_cast<unsigned char>(lines[y][x]), normal};
        }
      }
      cursorShown = false;
      return;
    }
    // A window of 24 rows shows the working area; row 25, which the game never writes, needs
    // one more.
    const int rows = height >= kRows ? kRows : kWorkRows;
    const bool statusRow = !status.empty() && height > kRows;
    const int top = (height - rows - (statusRow ? 1 : 0)) / 2;
    const int left = (width - kCols) / 2;
    // The margin around the region takes the border colour.
    std::fill(wanted.begin(), wanted.end(),
              paintFor(Cell{' ', Attr{7, static_cast<std::uint8_t>(screen.border), false}}));
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= kCols; ++c) {
        const Cell& cell = screen.at(r, c);
        // Blinking blanks look the same either way and need no timer.
        blinking = blinking || (cell.attr.blink && cell.ch != ' ' && cell.ch != 0);
        wanted[static_cast<std::size_t>((top + r - 1) * width + left + c - 1)] = paintFor(cell);
      }
    }
    if (statusRow) {
      const Pen pen = penFor(Attr{15, 0, false});
      for (int c = 0; c < kCols; ++c) {
        char32_t ch = c < static_cast<int>(status.size()) ? status[static_cast<std::size_t>(c)] : U' ';
        if (!unicode && ch > 127) ch = U'x';
        wanted[static_cast<std::size_t>((top + rows) * width + left + c)] = Paint{ch, pen};
      }
    }
    cursorRow = top + std::min(screen.cursorRow, rows) - 1;
    cursorCol = left + std::min(screen.cursorCol, kCols) - 1;
    cursorShown = screen.cursorShown();
  }

  // Sends everything that differs from what the terminal shows.
  void draw() {
    compose();
    std::string out;
    writer->update(wanted, cursorRow, cursorCol, cursorShown, out);
    send(out);
    stale = false;
    if (beepOwed) {
      beepOwed = false;
      ::beep();
    }
  }

  static void send(const std::string& out) {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd writable{STDOUT_FILENO, POLLOUT, 0};
        poll(&writable, 1, 100);
      } else if (!(n < 0 && errno == EINTR)) {
        return;  // the terminal has gone; the next read finds out
      }
    }
  }

  // Everything again, from the model: after a resize, a resume, or whatever else may have
  // disturbed the terminal. Curses has had its say first, so that it writes nothing later.
  void redrawAll() {
    refresh();
    writer->resize(std::max(LINES, 0), std::max(COLS, 0));
    draw();
  }

  // Keys typed ahead are waiting: the screen shown now is changed by the next one at once.
  // Input once seen stays waiting until curses is read again, so that a paste of thousands of
  // keys asks the terminal once for each of them, not at every show.
  bool keysWaiting() {
    if (!typed.empty() || !decoded.empty() || inputSeen) return true;
    pollfd in{STDIN_FILENO, POLLIN, 0};
    inputSeen = poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0;
    return inputSeen;
  }

  // Every read of curses goes through here: what keysWaiting saw may be gone after it. Curses
  // gives the bytes of typed characters one by one (and a key's code for the sequences it
  // knows); they are decoded here, so that no byte, however wrong, takes another with it.
  // Returns OK with a character, KEY_CODE_YES with a key code, or ERR when nothing has come.
  int readCurses(wint_t* ch) {
    inputSeen = false;
    bool waited = false;
    while (decoded.empty()) {
      const int got = getch();
      std::u32string characters;
      if (got == ERR) {
        if (!utf8.pending()) return ERR;
        // The first bytes of a character have come: its rest is on its way, or it never comes.
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (!waited && poll(&in, 1, kCharacterRestMs) > 0) {
          waited = true;
          continue;
        }
        utf8.finish(characters);
      } else if (got >= KEY_MIN) {
        utf8.finish(characters);
        for (const char32_t c : characters) decoded.emplace_back(OK, c);
        decoded.emplace_back(KEY_CODE_YES, static_cast<wint_t>(got));
        break;
      } else if (unicode) {
        utf8.feed(static_cast<unsigned char>(got), characters);
      } else {
        const wint_t c = btowc(got);
        characters += c == WEOF ? wire::kRefusedCharacter : static_cast<char32_t>(c);
      }
      for (const char32_t c : characters) decoded.emplace_back(OK, c);
    }
    const auto [kind, value] = decoded.front();
    decoded.pop_front();
    *ch = value;
    return kind;
  }

  enum class Probe { kNothing, kEnded, kGivenBack };

  // poll() said that the keyboard had something, yet curses read nothing: the input has ended
  // (the end of a file, or EIO from a terminal whose other side has closed). One byte read
  // directly tells; a byte that comes after all goes back to curses, to be read next.
  Probe probeInput() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) return Probe::kNothing;
    if ((in.revents & POLLNVAL) != 0) return Probe::kEnded;
    unsigned char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) {
      ungetch(byte);
      return Probe::kGivenBack;
    }
    return n == 0 || (errno != EINTR && errno != EAGAIN) ? Probe::kEnded : Probe::kNothing;
  }

  void show(const Screen& model) {
    screen = model;
    if (keysWaiting()) {
      stale = true;
    } else {
      draw();
    }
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
    leave();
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

  // Hands the terminal back to the shell: plain colours, the cursor shown, the shell's screen.
  void leave() {
    std::string out;
    writer->plainPen(out);
    send(out);
    curs_set(1);
    endwin();
  }

  void resume() {
    reset_prog_mode();
    applyWindowSize();
    redrawAll();
  }

  // Acts on whatever the signal handler noted since the last look.
  void handleSignals() {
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
    // A signal's byte is taken here; its flag is acted on by the next handleSignals.
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) drainWakePipe();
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
    const Key key = *nextKey(-1);
    typedAhead = keysWaiting();
    return key;
  }

  // The next key; with a timeout of 0 or more milliseconds none when it passes first.
  std::optional<Key> nextKey(long long timeoutMs) {
    const long long deadline = timeoutMs < 0 ? -1 : nowMs() + timeoutMs;
    for (;;) {
      handleSignals();
      wint_t ch = 0;
      const int kind = nextInput(&ch);
      if (kind == ERR) {
        // Nothing typed ahead: the screen must be on the terminal before the wait.
        if (stale) draw();
        if (inputPolled) {
          inputPolled = false;
          const Probe probe = probeInput();
          if (probe == Probe::kEnded) terminalGone();
          if (probe == Probe::kGivenBack) continue;
        }
        const long long left = deadline < 0 ? -1 : deadline - nowMs();
        if (deadline >= 0 && left <= 0) return std::nullopt;
        switch (idle(static_cast<int>(left), true)) {
          case Wake::kHangUp:
            terminalGone();
          case Wake::kInput:
            inputPolled = true;
            break;
          case Wake::kOther:
            break;
        }
        continue;
      }
      inputPolled = false;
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
        const int more = readCurses(&next);
        key = keys.feed(more == ERR            ? InputEvent::nothingMore()
                        : more == KEY_CODE_YES ? forKeyCode(next)
                                               : InputEvent::typed(static_cast<char32_t>(next)));
      }
      if (key) return key;
    }
  }

  // The next of curses' results: a key read during a pause, or whatever curses has now.
  int nextInput(wint_t* ch) {
    if (typed.empty()) return readCurses(ch);
    const auto [kind, value] = typed.front();
    typed.pop_front();
    *ch = value;
    return kind;
  }

  // An Escape read during a pause waits at the end of the queue: what follows it is read by
  // the wait that takes it, as one key.
  bool escapeQueued() const {
    return !typed.empty() && typed.back().first == OK && typed.back().second == 27;
  }

  // Reads the keys that have arrived, without waiting. Ctrl-C ends the program and Ctrl-Z
  // suspends it at once, whatever the game is doing; the others are kept for the next waits,
  // or, with `keep` false, dropped. Returns whether anything came.
  bool readTyped(bool keep) {
    bool any = false;
    while (!(keep && escapeQueued())) {
      wint_t ch = 0;
      const int kind = readCurses(&ch);
      if (kind == ERR) break;
      any = true;
      if (kind == OK && ch == 3) throw SessionEnded("interrupted", 130, 0, true);
      if (kind == OK && ch == 26) {
        suspend();
        continue;
      }
      if (keep) typed.emplace_back(kind, ch);
    }
    return any;
  }

  void dropTypedKeys() {
    typed.clear();
    readTyped(false);
  }

  // A pause shows its screen (the torpedo's track, step by step), even when keys typed during
  // it are waiting. Only when more keys were already waiting behind the key that led to the
  // pause does it pass without drawing: what it would show is overwritten by the keys behind,
  // and the screen catches up at the next wait for a key that has not come yet. Nobody sees a
  // pause that is not drawn, so nobody waits for it either.
  void sleep(std::chrono::milliseconds duration) {
    if (stale && !typedAhead) draw();
    if (stale) {
      handleSignals();
      return;
    }
    const auto deadline = SteadyClock::now() + duration;
    for (;;) {
      handleSignals();
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      if (left.count() <= 0) return;
      switch (idle(static_cast<int>(left.count()) + 1, !escapeQueued())) {
        case Wake::kHangUp:
          terminalGone();
        case Wake::kInput:
          if (!readTyped(true)) {
            const Probe probe = probeInput();
            if (probe == Probe::kEnded) terminalGone();
            if (probe == Probe::kGivenBack) readTyped(true);
          }
          break;
        case Wake::kOther:
          break;
      }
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
  const char* noColour = std::getenv("NO_COLOR");
  s.colour = has_colors() && (noColour == nullptr || *noColour == '\0') &&
             capability("setaf") != nullptr && capability("setab") != nullptr;
  s.bright = s.colour && tigetnum("colors") >= 16;
  // The terminal's blink, unless it has none or cannot blink coloured cells.
  const int noColourVideo = tigetnum("ncv");
  s.hardBlink =
      (termattrs() & A_BLINK) != 0 && !(s.colour && noColourVideo > 0 && (noColourVideo & 8) != 0);
  s.writer = std::make_unique<ScreenWriter>(describeTerminal(s.colour));
  // Curses takes the screen over (the alternate screen, the keypad) and clears it; from here on
  // everything on it is the writer's, from the first show on.
  refresh();
  s.writer->resize(std::max(LINES, 0), std::max(COLS, 0));
}

CursesTerminal::~CursesTerminal() {
  State& s = *state_;
  if (s.open) {
    s.leave();
    s.open = false;
  }
  if (s.terminal != nullptr) delscreen(s.terminal);
}

void CursesTerminal::show(const Screen& screen) { state_->show(screen); }

Key CursesTerminal::waitKey() { return state_->waitKey(); }

void CursesTerminal::beep() {
  // One beep for a run of keys typed ahead, when the screen catches up with them.
  if (state_->keysWaiting()) {
    state_->beepOwed = true;
  } else {
    ::beep();
  }
}

void CursesTerminal::dropTypedKeys() { state_->dropTypedKeys(); }

std::optional<Key> CursesTerminal::keyWithin(std::chrono::milliseconds timeout) {
  return state_->nextKey(std::max<long long>(0, timeout.count()));
}

void CursesTerminal::setStatusLine(const std::string& text) {
  State& s = *state_;
  // The text is UTF-8.
  std::u32string line;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    line += c;
    i += n;
  }
  if (s.status == line) return;
  const bool layoutChanges = s.status.empty() != line.empty();
  s.status = line;
  if (!s.open) return;
  // The game's region moves up a half row when the line comes or goes: everything again.
  if (layoutChanges) {
    s.writer->forget();
  }
  s.draw();
}

void CursesTerminal::sleep(std::chrono::milliseconds duration) { state_->sleep(duration); }

void CursesTerminal::finish() {
  State& s = *state_;
  if (!s.open) return;
  s.leave();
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

}  // namespace terminals
