// The curses backend's output: the screen model composed into the window's cells and sent by
// the game's writer. Curses itself writes nothing after the start: the bytes on the screen are
// the writer's. A full repaint happens only after a resize or a resume.
#define NCURSES_WIDECHAR 1
#include "terminals/curses_output.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "console/glyphs.h"
#include "console/palette.h"
#include "terminals/small_window.h"
#include "wire/utf8_decoder.h"

// term.h defines macros for every terminfo capability; these would clash with names below.
#undef lines
#undef columns

namespace terminals {

using console::appendUtf8;
using console::asciiMark;
using console::Attr;
using console::Cell;
using console::kCols;
using console::kPcColours;
using console::kRows;
using console::kWorkRows;
using console::pcGlyph;
using console::Screen;
using wire::Capabilities;
using wire::directColour;
using wire::directParameters;
using wire::kTerminalColour;
using wire::Paint;
using wire::Pen;
using wire::ScreenWriter;

namespace {

// Without the terminal's own blinking, blinking cells show and hide their character in turns of
// this length, about the rate of the PC's text blink.
constexpr int kBlinkHalfPeriodMs = 500;

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

// The description says that the terminal takes 24-bit colour: RGB (a flag, a number or a
// string, as descriptions of direct colour have it) or Tc.
bool describesDirectColour() {
  if (tigetflag("RGB") > 0 || tigetflag("Tc") > 0 || tigetnum("RGB") > 0) return true;
  return capability("RGB") != nullptr;
}

const char* environment(const char* name) {
  const char* value = std::getenv(name);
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

void send(const std::string& out) {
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

}  // namespace

void CursesOutput::start(bool unicode, ColourRequest colours) {
  unicode_ = unicode;
  ColourSignals signals;
  signals.request = colours;
  signals.noColor = environment("NO_COLOR");
  signals.colorTerm = environment("COLORTERM");
  signals.describedColours =
      has_colors() && capability("setaf") != nullptr && capability("setab") != nullptr;
  const bool direct = describesDirectColour();
  signals.describedDirect = direct;
  colours_ = chooseColours(signals);
  // A description of direct colour takes only the first eight as the palette's: from 8 on its
  // colour numbers are red, green and blue.
  bright_ = colours_ == Colours::kTerminal && tigetnum("colors") >= 16 && !direct;
  colourLine_ = colourDescription(colours_, bright_ ? 16 : 8, signals);
  // The terminal's blink, unless it has none or cannot blink coloured cells.
  const int noColourVideo = tigetnum("ncv");
  hardBlink_ = (termattrs() & A_BLINK) != 0 &&
               !(colours_ != Colours::kNone && noColourVideo > 0 && (noColourVideo & 8) != 0);
  Capabilities caps = describeTerminal(colours_ == Colours::kTerminal);
  // A terminal that takes 24-bit colour speaks the standard renditions in full: the end of the
  // danger colours' blinking need not send both colours again, 34 bytes in the PC's own.
  caps.endsAttributesAlone = colours_ == Colours::kPc;
  writer_ = std::make_unique<ScreenWriter>(std::move(caps));
  // Curses takes the screen over (the alternate screen, the keypad) and clears it; from here on
  // everything on it is the writer's, from the first show on.
  refresh();
  measureWindow();
  writer_->resize(windowRows_, windowCols_);
}

void CursesOutput::measureWindow() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    windowRows_ = size.ws_row;
    windowCols_ = size.ws_col;
  } else if (windowRows_ == 0) {
    // A terminal that does not say: its description's size.
    windowRows_ = std::max(tigetnum("lines"), 0);
    windowCols_ = std::max(tigetnum("cols"), 0);
  }
  // Curses keeps the rows, so that it gives the terminal back with the cursor on the last one.
  if (windowRows_ > 0 && windowRows_ != LINES) resize_term(windowRows_, 1);
}

bool CursesOutput::tooSmall() const {
  return windowRows_ < kWorkRows || windowCols_ < kCols;
}

Pen CursesOutput::penFor(const Attr& a) const {
  Pen pen;
  if (colours_ == Colours::kPc) {
    // The border is the one background of all sixteen.
    pen.fg = directColour(kPcColours[a.fg & 15]);
    pen.bg = directColour(kPcColours[a.bg & 15]);
  } else if (colours_ == Colours::kTerminal) {
    pen.fg = static_cast<short>(kTerminalColour[a.fg & 7] + (bright_ && a.fg >= 8 ? 8 : 0));
    pen.bg = kTerminalColour[a.bg & 7];
    pen.bold = !bright_ && a.fg >= 8;
  } else {
    // Monochrome: the bright (alert) colours are bold; blinking (danger) cells are reversed,
    // so that the three settings of the game stay apart.
    pen.bold = a.fg >= 8;
    pen.reverse = a.blink;
  }
  pen.blink = a.blink && hardBlink_;
  return pen;
}

Paint CursesOutput::paintFor(const Cell& cell) const {
  // Without the terminal's blink, a blinking cell hides its character every other turn.
  const unsigned char code = cell.attr.blink && !hardBlink_ && !blinkShown_ ? ' ' : cell.ch;
  return Paint{unicode_ ? pcGlyph(code) : static_cast<char32_t>(asciiMark(code)),
               penFor(cell.attr)};
}

void CursesOutput::compose() {
  width_ = windowCols_;
  height_ = windowRows_;
  blinking_ = false;
  tooSmall_.clear();
  if (tooSmall()) {
    tooSmall_ = smallWindowMessage(width_, height_, kCols, kWorkRows);
    cursorShown_ = false;
    return;
  }
  // A window of 24 rows shows the working area; row 25, which the game never writes, needs
  // one more.
  gameRows_ = height_ >= kRows ? kRows : kWorkRows;
  statusRow_ = !status_.empty() && height_ > kRows;
  top_ = (height_ - gameRows_ - (statusRow_ ? 1 : 0)) / 2;
  left_ = (width_ - kCols) / 2;
  for (int r = 1; r <= gameRows_; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = screen_.at(r, c);
      // Blinking blanks look the same either way and need no timer.
      blinking_ = blinking_ || (cell.attr.blink && cell.ch != ' ' && cell.ch != 0);
    }
  }
  cursorRow_ = top_ + std::min(screen_.cursorRow, gameRows_) - 1;
  cursorCol_ = left_ + std::min(screen_.cursorCol, kCols) - 1;
  cursorShown_ = screen_.cursorShown();
}

void CursesOutput::composeRow(int y, std::span<Paint> cells) const {
  const int width = static_cast<int>(cells.size());
  if (tooSmall()) {
    const Pen normal = penFor(Attr{7, 1, false});
    std::fill(cells.begin(), cells.end(), Paint{U' ', normal});
    if (y < static_cast<int>(tooSmall_.size())) {
      const std::string& line = tooSmall_[static_cast<std::size_t>(y)];
      for (std::size_t x = 0; x < line.size() && static_cast<int>(x) < width; ++x) {
        cells[x] = Paint{static_cast<unsigned char>(line[x]), normal};
      }
    }
    return;
  }
  // The margin around the region takes the border colour.
  std::fill(cells.begin(), cells.end(),
            paintFor(Cell{' ', Attr{7, static_cast<std::uint8_t>(screen_.border), false}}));
  const int r = y - top_ + 1;
  if (r >= 1 && r <= gameRows_) {
    for (int c = 1; c <= kCols; ++c) {
      cells[static_cast<std::size_t>(left_ + c - 1)] = paintFor(screen_.at(r, c));
    }
  } else if (statusRow_ && y == top_ + gameRows_) {
    const Pen pen = penFor(Attr{15, 0, false});
    for (int c = 0; c < kCols; ++c) {
      char32_t ch = c < static_cast<int>(status_.size()) ? status_[static_cast<std::size_t>(c)]
                                                          : U' ';
      if (!unicode_ && ch > 127) ch = U'x';
      cells[static_cast<std::size_t>(left_ + c)] = Paint{ch, pen};
    }
  }
}

void CursesOutput::show(const Screen& screen, bool held) {
  screen_ = screen;
  if (held) {
    stale_ = true;
  } else {
    draw();
  }
}

void CursesOutput::draw() {
  compose();
  std::string out;
  // Until the writer knows of a change of the window's size, it is given nothing to draw.
  if (writer_->rows() == height_ && writer_->cols() == width_) {
    writer_->update([this](int y, std::span<Paint> cells) { composeRow(y, cells); },
                    cursorRow_, cursorCol_, cursorShown_, out);
  }
  send(out);
  stale_ = false;
  if (beepOwed_) {
    beepOwed_ = false;
    ::beep();
  }
}

void CursesOutput::redrawAll() {
  // Curses has had its say first, so that it writes nothing later.
  refresh();
  writer_->resize(windowRows_, windowCols_);
  draw();
}

void CursesOutput::beep(bool held) {
  // One beep for a run of keys typed ahead, when the screen catches up with them.
  if (held) {
    beepOwed_ = true;
  } else {
    ::beep();
  }
}

int CursesOutput::msToNextBlink() const {
  if (!softBlinking()) return -1;
  return kBlinkHalfPeriodMs - static_cast<int>(nowMs() % kBlinkHalfPeriodMs) + 1;
}

void CursesOutput::updateBlink() {
  const bool shown = (nowMs() / kBlinkHalfPeriodMs) % 2 == 0;
  if (shown == blinkShown_) return;
  blinkShown_ = shown;
  if (softBlinking()) draw();
}

bool CursesOutput::setStatusLine(const std::string& text) {
  std::u32string line = wire::decodeUtf8(text);
  if (status_ == line) return false;
  // The game's region moves up a half row when the line comes or goes: everything again.
  if (status_.empty() != line.empty()) writer_->forget();
  status_ = std::move(line);
  return true;
}

void CursesOutput::leave() {
  std::string out;
  writer_->plainPen(out);
  send(out);
  curs_set(1);
  endwin();
}

void CursesOutput::printLastPage() const {
  auto blankRow = [&](int r) {
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = screen_.at(r, c).ch;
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
  if (colours_ == Colours::kPc) {
    out += "\x1b[" + directParameters(true, directColour(kPcColours[7])) + ";" +
           directParameters(false, directColour(kPcColours[0])) + "m";
  } else if (colours_ == Colours::kTerminal && foreground != nullptr && background != nullptr) {
    out += tiparm(foreground, COLOR_WHITE);
    out += tiparm(background, COLOR_BLACK);
  }
  for (int r = 1; r <= last; ++r) {
    std::string line;
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = screen_.at(r, c).ch;
      if (unicode_) {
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
  if (plain != nullptr) {
    out += plain;
  } else if (colours_ == Colours::kPc) {
    out += "\x1b[m";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace terminals
