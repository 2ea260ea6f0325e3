// The writer of the real terminal's bytes, against a small terminal emulator: whatever the
// screens before, the terminal ends up showing the wanted one, an unchanged screen costs
// nothing, and a change between the game's colour settings costs a few bytes.
#include "console/screen_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using console::Capabilities;
using console::Paint;
using console::Pen;
using console::ScreenWriter;

std::string csi(const std::string& params, char final) { return "\x1b[" + params + final; }

// How the emulated terminal behaves, and the description the writer gets of it.
struct Flavour {
  const char* name;
  bool backColourErase;
  bool deferredWrap;
  bool standardSgr;  // the plain rendition reads as "ESC [ m", so parameters may be joined
  bool rich;         // column and row addresses, erasing characters and to the row's start
};

void PrintTo(const Flavour& f, std::ostream* os) { *os << f.name; }

Capabilities describe(const Flavour& f) {
  Capabilities c;
  c.cursorAddress = [](int r, int col) {
    return csi(std::to_string(r + 1) + ";" + std::to_string(col + 1), 'H');
  };
  auto by = [](char final) {
    return [final](int n) { return csi(std::to_string(n), final); };
  };
  c.right = by('C');
  c.left = by('D');
  c.up = by('A');
  c.down = by('B');
  if (f.rich) {
    c.columnAddress = [](int n) { return csi(std::to_string(n + 1), 'G'); };
    c.rowAddress = [](int n) { return csi(std::to_string(n + 1), 'd'); };
    c.eraseChars = by('X');
    c.clearToStart = csi("1", 'K');
    c.rightOne = csi("", 'C');
    c.upOne = csi("", 'A');
    c.lineFeed = "\n";
  }
  c.foreground = [](int n) { return csi(std::to_string(n < 8 ? 30 + n : 90 + n - 8), 'm'); };
  c.background = [](int n) { return csi(std::to_string(n < 8 ? 40 + n : 100 + n - 8), 'm'); };
  c.carriageReturn = "\r";
  c.backspace = "\b";
  c.clearToEnd = csi("", 'K');
  c.clearScreen = csi("", 'H') + csi("2", 'J');
  // "ESC [ 0 ; 10 m" ends everything just the same, but does not look like the standard form.
  c.plain = f.standardSgr ? "\x1b(B\x1b[m" : csi("0;10", 'm');
  c.bold = csi("1", 'm');
  c.blink = csi("5", 'm');
  c.reverse = csi("7", 'm');
  c.hideCursor = csi("?25", 'l');
  c.showCursor = csi("?12", 'l') + csi("?25", 'h');
  c.backColourErase = f.backColourErase;
  c.autoMargin = true;
  c.deferredWrap = f.deferredWrap;
  return c;
}

// Just enough of a terminal for what the writer sends; anything else is a fault.
class Emulator {
 public:
  Emulator(int rows, int cols, const Flavour& f)
      : rows_(rows), cols_(cols), flavour_(f), cells_(rows * cols, Paint{U'?', Pen{}}) {}

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1b) {
        i = escape(bytes, i);
      } else if (b == '\r') {
        col_ = 0, pending_ = false, ++i;
      } else if (b == '\b') {
        col_ = std::max(col_ - 1, 0), pending_ = false, ++i;
      } else if (b == '\n') {
        down(1), ++i;
      } else {
        int length = b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        char32_t g = length == 1 ? b : length == 2 ? (b & 0x1F) : (b & 0x0F);
        for (int k = 1; k < length; ++k) g = (g << 6) | (bytes[i + k] & 0x3F);
        put(g);
        i += length;
      }
    }
  }

  const Paint& at(int r, int c) const { return cells_[r * cols_ + c]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorShown() const { return cursorShown_; }
  bool scrolled() const { return scrolled_; }
  const std::string& fault() const { return fault_; }

 private:
  void down(int n) {
    row_ += n;
    pending_ = false;
    if (row_ >= rows_) {
      scrolled_ = true;
      row_ = rows_ - 1;
    }
  }

  void put(char32_t g) {
    if (pending_) {
      col_ = 0;
      pending_ = false;
      down(1);
    }
    cells_[row_ * cols_ + col_] = Paint{g, pen_};
    if (col_ < cols_ - 1) {
      ++col_;
    } else if (flavour_.deferredWrap) {
      pending_ = true;
    } else {
      col_ = 0;
      down(1);
    }
  }

  // Erased cells take the background in force where the terminal does so, else its own.
  void erase(int from, int to) {
    const Paint blank{U' ', Pen{-1, flavour_.backColourErase ? pen_.bg : short(-1)}};
    for (int i = from; i < to; ++i) cells_[i] = blank;
  }

  std::size_t escape(const std::string& s, std::size_t i) {
    if (s.compare(i, 3, "\x1b(B") == 0) return i + 3;
    if (s.compare(i, 2, "\x1b[") != 0) {
      fault_ = "unknown escape";
      return s.size();
    }
    std::size_t end = i + 2;
    while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
    const std::string params = s.substr(i + 2, end - i - 2);
    const char final = s[end];
    std::vector<int> p;
    std::string part;
    const bool privateMode = !params.empty() && params[0] == '?';
    for (char c : privateMode ? params.substr(1) : params + ";") {
      if (c == ';') {
        p.push_back(part.empty() ? -1 : std::stoi(part));
        part.clear();
      } else {
        part += c;
      }
    }
    if (privateMode) p.push_back(std::stoi(part));
    auto arg = [&](std::size_t k, int byDefault) {
      return k < p.size() && p[k] >= 0 ? p[k] : byDefault;
    };
    const bool moves = std::string("HGdABCD").find(final) != std::string::npos;
    if (moves) pending_ = false;
    if (privateMode) {
      if (final == 'h' && arg(0, 0) == 25) cursorShown_ = true;
      if (final == 'l' && arg(0, 0) == 25) cursorShown_ = false;
    } else if (final == 'H') {
      row_ = arg(0, 1) - 1, col_ = arg(1, 1) - 1;
    } else if (final == 'G') {
      col_ = arg(0, 1) - 1;
    } else if (final == 'd') {
      row_ = arg(0, 1) - 1;
    } else if (final == 'A') {
      row_ = std::max(row_ - arg(0, 1), 0);
    } else if (final == 'B') {
      row_ = std::min(row_ + arg(0, 1), rows_ - 1);
    } else if (final == 'C') {
      col_ = std::min(col_ + arg(0, 1), cols_ - 1);
    } else if (final == 'D') {
      col_ = std::max(col_ - arg(0, 1), 0);
    } else if (final == 'K') {
      const int here = row_ * cols_ + col_;
      if (arg(0, 0) == 1) {
        erase(row_ * cols_, here + 1);
      } else {
        erase(here, (row_ + 1) * cols_);
      }
    } else if (final == 'J' && arg(0, 0) == 2) {
      erase(0, rows_ * cols_);
    } else if (final == 'X') {
      const int here = row_ * cols_ + col_;
      erase(here, std::min(here + arg(0, 1), (row_ + 1) * cols_));
    } else if (final == 'm') {
      sgr(p);
    } else {
      fault_ = "unknown sequence " + params + final;
    }
    if (row_ < 0 || row_ >= rows_ || col_ < 0 || col_ >= cols_) fault_ = "cursor outside";
    return end + 1;
  }

  void sgr(const std::vector<int>& params) {
    for (int v : params) {
      if (v <= 0) {
        pen_ = Pen{};
      } else if (v == 1) {
        pen_.bold = true;
      } else if (v == 5) {
        pen_.blink = true;
      } else if (v == 7) {
        pen_.reverse = true;
      } else if (v == 22) {
        pen_.bold = false;
      } else if (v == 25) {
        pen_.blink = false;
      } else if (v == 27) {
        pen_.reverse = false;
      } else if (v >= 30 && v <= 37) {
        pen_.fg = static_cast<short>(v - 30);
      } else if (v == 39) {
        pen_.fg = -1;
      } else if (v >= 40 && v <= 47) {
        pen_.bg = static_cast<short>(v - 40);
      } else if (v == 49) {
        pen_.bg = -1;
      } else if (v >= 90 && v <= 97) {
        pen_.fg = static_cast<short>(v - 90 + 8);
      } else if (v >= 100 && v <= 107) {
        pen_.bg = static_cast<short>(v - 100 + 8);
      } else if (v != 10) {
        fault_ = "unknown rendition " + std::to_string(v);
      }
    }
  }

  int rows_;
  int cols_;
  Flavour flavour_;
  std::vector<Paint> cells_;
  Pen pen_;
  int row_ = 0;
  int col_ = 0;
  bool pending_ = false;
  bool cursorShown_ = true;
  bool scrolled_ = false;
  std::string fault_;
};

// What the player sees of a cell: a blank shows only its background (the foreground, when it
// is reversed).
bool looksAlike(const Paint& a, const Paint& b) {
  if (a.glyph == U' ' && b.glyph == U' ') {
    auto background = [](const Pen& p) { return p.reverse ? p.fg : p.bg; };
    return background(a.pen) == background(b.pen);
  }
  return a == b;
}

// The game's colour settings as a 16-colour terminal shows them.
const Pen kNormal{7, 4};
const Pen kAlert{15, 4};
const Pen kDanger{7, 1, false, true};
const Pen kBlack{7, 0};

class Writer : public ::testing::TestWithParam<Flavour> {};

// Screens changed at random in the ways the game changes them: texts in its colours, blanked
// stretches, cleared pages, a frame in another colour, the cursor shown or hidden, the
// terminal disturbed from outside.
TEST_P(Writer, EveryUpdateBringsTheTerminalToTheWantedScreen) {
  const Flavour& flavour = GetParam();
  constexpr int kRows = 12;
  constexpr int kCols = 30;
  ScreenWriter writer(describe(flavour));
  writer.resize(kRows, kCols);
  Emulator terminal(kRows, kCols, flavour);
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const Pen pens[] = {kNormal, kAlert, kDanger, kBlack, Pen{}, Pen{-1, -1, true},
                      Pen{-1, -1, false, false, true}};
  std::vector<Paint> wanted(kRows * kCols, Paint{U' ', kNormal});
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const int kind = pick(10);
    const Pen pen = pens[pick(7)];
    const int r = pick(kRows);
    const int c = pick(kCols);
    if (kind == 0) {
      std::fill(wanted.begin(), wanted.end(), Paint{U' ', pen});
    } else if (kind == 1) {
      for (int x = 0; x < kCols; ++x) wanted[r * kCols + x] = Paint{U' ', pen};
    } else if (kind == 2) {
      const int n = 1 + pick(kCols);
      for (int x = c; x < std::min(kCols, c + n); ++x) wanted[r * kCols + x] = Paint{U' ', pen};
    } else if (kind == 3) {
      writer.forget();
      terminal.feed(csi("", 'H') + csi("2", 'J') + "noise");
    } else {
      const char32_t glyphs[] = {U'a', U'Z', U'.', U'*', U'\u2588', U'\u00e9', U' '};
      const int n = 1 + pick(12);
      for (int x = c; x < std::min(kCols, c + n); ++x) {
        wanted[r * kCols + x] = Paint{glyphs[pick(7)], pick(3) == 0 ? pens[pick(7)] : pen};
      }
    }
    const bool shown = pick(3) == 0;
    const int cursorRow = pick(kRows);
    const int cursorCol = pick(kCols);
    std::string out;
    writer.update(wanted, cursorRow, cursorCol, shown, out);
    terminal.feed(out);
    ASSERT_EQ(terminal.fault(), "");
    ASSERT_FALSE(terminal.scrolled());
    for (int i = 0; i < kRows * kCols; ++i) {
      // A terminal that wraps at once cannot have its last cell written without scrolling.
      if (!flavour.deferredWrap && i == kRows * kCols - 1) continue;
      const Paint& is = terminal.at(i / kCols, i % kCols);
      // A terminal that erases in its own colours leaves nothing to tell apart.
      ASSERT_TRUE(flavour.backColourErase ? looksAlike(is, wanted[i]) : is == wanted[i])
          << "row " << i / kCols << ", column " << i % kCols;
    }
    ASSERT_EQ(terminal.cursorShown(), shown);
    if (shown) {
      ASSERT_EQ(terminal.row(), cursorRow);
      ASSERT_EQ(terminal.col(), cursorCol);
    }
    std::string again;
    writer.update(wanted, cursorRow, cursorCol, shown, again);
    ASSERT_EQ(again, "") << "an unchanged screen";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Writer,
                         ::testing::Values(Flavour{"Xterm", true, true, true, true},
                                           Flavour{"Tmux", false, true, true, false},
                                           Flavour{"OneAtATime", false, false, false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// The rendition sent between two neighbouring cells in the given pens.
std::string changeBetween(const Capabilities& caps, const Pen& from, const Pen& to) {
  ScreenWriter writer(caps);
  writer.resize(1, 4);
  std::string out;
  writer.update({Paint{U' ', kNormal}, Paint{U'x', from}, Paint{U'y', to}, Paint{U' ', kNormal}},
                0, 0, false, out);
  const std::size_t x = out.find('x');
  return out.substr(x + 1, out.find('y') - x - 1);
}

TEST(WriterColours, AChangeBetweenTheGamesSettingsCostsAFewBytes) {
  const Capabilities caps = describe(Flavour{"Xterm", true, true, true, true});
  EXPECT_EQ(changeBetween(caps, kAlert, kNormal), "\x1b[37m");
  EXPECT_EQ(changeBetween(caps, kNormal, kAlert), "\x1b[97m");
  // The eight-colour form of the alert colours: bold.
  const Pen boldAlert{7, 4, true};
  const Pen pens[] = {kNormal, kAlert, kDanger, boldAlert};
  for (const Pen& from : pens) {
    for (const Pen& to : pens) {
      EXPECT_LE(changeBetween(caps, from, to).size(), 14u);
    }
  }
}

}  // namespace
