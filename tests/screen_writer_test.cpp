// The writer of the real terminal's bytes, against a small terminal emulator: whatever the
// screens before, the terminal ends up showing the wanted one, an unchanged screen costs
// nothing, and a change between the game's colour settings costs a few bytes.
#include "wire/screen_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/terminal_emulator.h"

namespace {

using wire::Capabilities;
using wire::directColour;
using wire::Paint;
using wire::Pen;
using wire::ScreenWriter;
using testing_support::EmulatorOptions;
using testing_support::looksAlike;
using testing_support::TerminalEmulator;

std::string csi(const std::string& params, char final) { return "\x1b[" + params + final; }

// How the emulated terminal behaves, and the description the writer gets of it.
struct Flavour {
  const char* name;
  bool backColourErase;
  bool deferredWrap;
  bool standardSgr;  // the plain rendition reads as "ESC [ m", so parameters may be joined
  bool rich;         // column and row addresses, erasing characters and to the row's start
  bool pcColours = false;  // the PC's own colours, direct; attributes end alone (standardSgr)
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
  c.endsAttributesAlone = f.pcColours && f.standardSgr;
  c.backColourErase = f.backColourErase;
  c.autoMargin = true;
  c.deferredWrap = f.deferredWrap;
  return c;
}

// The game's colour settings as a 16-colour terminal shows them.
const Pen kNormal{7, 4};
const Pen kAlert{15, 4};
const Pen kDanger{7, 1, false, true};
const Pen kBlack{7, 0};
// And as the PC shows them, in 24-bit colour.
const Pen kPcNormal{directColour(0xAAAAAA), directColour(0x0000AA)};
const Pen kPcAlert{directColour(0xFFFFFF), directColour(0x0000AA)};
const Pen kPcDanger{directColour(0xAAAAAA), directColour(0xAA0000), false, true};
const Pen kPcBlack{directColour(0xAAAAAA), directColour(0x000000)};

class Writer : public ::testing::TestWithParam<Flavour> {};

// Screens changed at random in the ways the game changes them: texts in its colours, blanked
// stretches, cleared pages, a frame in another colour, the cursor shown or hidden, the
// terminal disturbed from outside. A second writer told which rows changed since its last
// update looks at those alone and must write the same bytes.
TEST_P(Writer, EveryUpdateBringsTheTerminalToTheWantedScreen) {
  const Flavour& flavour = GetParam();
  constexpr int kRows = 12;
  constexpr int kCols = 30;
  ScreenWriter writer(describe(flavour));
  writer.resize(kRows, kCols);
  ScreenWriter rowWise(describe(flavour));
  rowWise.resize(kRows, kCols);
  TerminalEmulator terminal(kRows, kCols,
                            EmulatorOptions{flavour.backColourErase, flavour.deferredWrap});
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const Pen pens[] = {flavour.pcColours ? kPcNormal : kNormal,
                      flavour.pcColours ? kPcAlert : kAlert,
                      flavour.pcColours ? kPcDanger : kDanger,
                      flavour.pcColours ? kPcBlack : kBlack,
                      Pen{},
                      Pen{-1, -1, true},
                      Pen{-1, -1, false, false, true}};
  std::vector<Paint> wanted(kRows * kCols, Paint{U' ', pens[0]});
  std::vector<Paint> before = wanted;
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
      rowWise.forget();
      terminal.feed(csi("", 'H') + csi("2", 'J') + "noise" + csi("?12", 'h'));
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
    bool changed[kRows];
    for (int row = 0; row < kRows; ++row) {
      changed[row] = !std::equal(wanted.begin() + row * kCols, wanted.begin() + (row + 1) * kCols,
                                 before.begin() + row * kCols);
    }
    std::string rowsOut;
    rowWise.updateRows(wanted, changed, cursorRow, cursorCol, shown, rowsOut);
    ASSERT_EQ(rowsOut, out) << "the rows that changed alone";
    before = wanted;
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
      ASSERT_FALSE(terminal.cursorBlinks());
      ASSERT_EQ(terminal.row(), cursorRow);
      ASSERT_EQ(terminal.col(), cursorCol);
    }
    std::string again;
    writer.update(wanted, cursorRow, cursorCol, shown, again);
    ASSERT_EQ(again, "") << "an unchanged screen";
    const bool none[kRows] = {};
    rowWise.updateRows(wanted, none, cursorRow, cursorCol, shown, again);
    ASSERT_EQ(again, "") << "an unchanged screen, no row flagged";
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, Writer,
                         ::testing::Values(Flavour{"Xterm", true, true, true, true},
                                           Flavour{"Tmux", false, true, true, false},
                                           Flavour{"OneAtATime", false, false, false, false},
                                           Flavour{"XtermPcColours", true, true, true, true, true},
                                           Flavour{"OneAtATimePcColours", false, false, false,
                                                   false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// One cell changed near the cursor, as when a digit is typed or a figure of a panel changes:
// the bytes are the cell's character and the shortest way there, which is often no movement
// at all, cells written again, a line feed or backspaces.
TEST(WriterMoves, AChangeNearTheCursorCostsItsCharacterAndTheShortestWayThere) {
  struct Case {
    const char* name;
    int fromRow, fromCol;  // where the cursor stands
    int row, col;          // the changed cell; the cursor ends just after it
    std::string sent;
  } cases[] = {
      {"at the cursor", 1, 8, 1, 8, "5"},
      {"three cells on", 1, 0, 1, 3, "Ene5"},
      {"the row below", 0, 5, 1, 5, "\n5"},
      {"two cells back", 1, 10, 1, 8, "\b\b5"},
  };
  const Capabilities caps = describe(Flavour{"Xterm", true, true, true, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenWriter writer(caps);
    writer.resize(3, 20);
    std::vector<Paint> wanted(3 * 20, Paint{U' ', kNormal});
    const std::u32string row = U"Energy: 3000";
    for (std::size_t i = 0; i < row.size(); ++i) wanted[20 + i] = Paint{row[i], kNormal};
    std::string out;
    writer.update(wanted, c.fromRow, c.fromCol, true, out);
    wanted[static_cast<std::size_t>(c.row * 20 + c.col)] = Paint{U'5', kNormal};
    out.clear();
    writer.update(wanted, c.row, c.col + 1, true, out);
    EXPECT_EQ(out, c.sent);
  }
}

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
  // In the PC's own colours, only the part that differs too, in the 24-bit form.
  EXPECT_EQ(changeBetween(caps, kPcAlert, kPcNormal), "\x1b[38;2;170;170;170m");
  EXPECT_EQ(changeBetween(caps, kPcNormal, kPcDanger), "\x1b[5;48;2;170;0;0m");
  EXPECT_EQ(changeBetween(caps, kPcDanger, kPcNormal), "\x1b[0;38;2;170;170;170;48;2;0;0;170m");
  // Where attributes end one by one, as in terminals that take 24-bit colour.
  Capabilities alone = caps;
  alone.endsAttributesAlone = true;
  EXPECT_EQ(changeBetween(alone, kPcDanger, kPcNormal), "\x1b[25;48;2;0;0;170m");
  EXPECT_EQ(changeBetween(alone, Pen{7, 4, true}, kNormal), "\x1b[22m");
  EXPECT_EQ(changeBetween(caps, Pen{}, Pen{directColour(0xAA5500), 4}),
            "\x1b[38;2;170;85;0;44m");
}

// The cursor's visibility costs only what changes what the player sees: xterm's "stop blinking"
// part of showing it goes once, until the terminal may have been disturbed; a terminal whose
// strings are of another form gets them whole.
TEST(WriterCursor, ShowingTheCursorAgainSendsOnlyWhatHidingItUndid) {
  struct Case {
    const char* name;
    std::string hide, show;
    std::vector<std::string> sent;  // for hidden, shown, shown, hidden, shown, forget, shown
  } cases[] = {
      {"xterm", csi("?25", 'l'), csi("?12", 'l') + csi("?25", 'h'),
       {csi("?25", 'l'), csi("?12", 'l') + csi("?25", 'h'), "", csi("?25", 'l'), csi("?25", 'h'),
        csi("?12", 'l') + csi("?25", 'h')}},
      {"both modes in one sequence", csi("?25", 'l'), csi("?12;25", 'h'),
       {csi("?25", 'l'), csi("?12;25", 'h'), "", csi("?25", 'l'), csi("?12;25", 'h'),
        csi("?12;25", 'h')}},
      {"another form", csi("?25", 'l') + csi("?1", 'c'), csi("?25", 'h') + csi("?0", 'c'),
       {csi("?25", 'l') + csi("?1", 'c'), csi("?25", 'h') + csi("?0", 'c'), "",
        csi("?25", 'l') + csi("?1", 'c'), csi("?25", 'h') + csi("?0", 'c'),
        csi("?25", 'h') + csi("?0", 'c')}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Capabilities caps = describe(Flavour{"Xterm", true, true, true, true});
    caps.hideCursor = c.hide;
    caps.showCursor = c.show;
    ScreenWriter writer(caps);
    writer.resize(2, 10);
    const std::vector<Paint> wanted(2 * 10, Paint{U'x', kNormal});
    std::string out;
    writer.update(wanted, 1, 1, false, out);
    // The first update hides the cursor before it draws anything.
    std::vector<std::string> sent = {out.substr(0, c.hide.size())};
    for (const bool shown : {true, true, false, true}) {
      out.clear();
      writer.update(wanted, 1, 1, shown, out);
      sent.push_back(out);
    }
    writer.forget();
    out.clear();
    writer.update(wanted, 1, 1, true, out);
    // After forget() everything is drawn again; the cursor's part comes last.
    sent.push_back(out.substr(out.size() - std::min(out.size(), c.sent.back().size())));
    // The first time it is shown, the cursor goes to its place too.
    c.sent[1] = csi("2;2", 'H') + c.sent[1];
    EXPECT_EQ(sent, c.sent);
  }
}

}  // namespace
