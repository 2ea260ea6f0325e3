// The screen in a real terminal: a window too small, larger or resized; sixteen colours, or
// eight with bold; the PC glyphs or plain marks; blinking by the terminal or by turns; the
// game's colour settings kept apart without colours (NO_COLOR); and commands typed ahead, which
// send only the screen they leave and wait out no pause whose screen they overwrite. The terminal check page (zelmo --check-terminal) shows every
// colour and character, so most of this is read there.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

using namespace e2e;

class ScreenTest : public PaneTest {};

constexpr const char* kCheckReady = "Keys received: 0";

bool sameLook(const Look& a, const Look& b) {
  return a.glyph == b.glyph && a.fg == b.fg && a.bg == b.bg && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse;
}

// The first `rows` rows of both captures match in text and colours.
bool sameRows(const Capture& a, const Capture& b, int rows) {
  if (a.cols() != b.cols() || a.rows() < rows || b.rows() < rows) return false;
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= a.cols(); ++c) {
      if (!sameLook(a.cell(r, c), b.cell(r, c))) return false;
    }
  }
  return true;
}

// Where the terminal check page shows code k of the character set.
std::pair<int, int> codeCell(int k) { return {14 + k / 32, 7 + 2 * (k % 32)}; }

TEST_F(ScreenTest, ATooSmallWindowAsksForMoreAndTheGameWaitsUntilItGrows) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const Capture before = pane.capture();
  pane.resize(70, 20);
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return c.contains("at least 80 x 24") && c.contains("70 x 20");
  })) << pane.capture().text();
  // A key pressed meanwhile answers nothing: the player could not see the question.
  pane.type("x");
  pane.resize(80, 24);
  EXPECT_TRUE(pane.waitUntil([&](const Capture& c) { return sameRows(c, before, 24); }))
      << pane.capture().text();
  EXPECT_TRUE(sameRows(settle(pane), before, 24));
}

TEST_F(ScreenTest, ALargerWindowCentresTheScreenInTheBorderColour) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  const Capture before = pane.capture();
  pane.resize(100, 30);
  ASSERT_TRUE(pane.waitForText(std::string(10, ' ') + std::string(kWelcome)));
  const Capture c = settle(pane);
  // 80 x 25 in the middle: rows 3 to 27, columns 11 to 90.
  EXPECT_EQ(c.row(3).substr(10, kWelcome.size()), kWelcome);
  EXPECT_EQ(c.cell(3, 11).bg, kSgrBlue);
  EXPECT_EQ(c.cell(27, 11).bg, kSgrBlack);  // row 25 of the game
  for (auto [r, col] : {std::pair{1, 1}, {2, 50}, {3, 10}, {3, 91}, {27, 1}, {28, 50}, {30, 100}}) {
    EXPECT_EQ(c.cell(r, col).bg, kSgrBlue) << "margin at row " << r << ", column " << col;
  }
  pane.resize(80, 25);
  EXPECT_TRUE(pane.waitUntil([&](const Capture& now) { return sameRows(now, before, 25); }))
      << pane.capture().text();
}

// The size of a file once it has stopped growing for a while.
std::uintmax_t settledSize(const std::filesystem::path& file) {
  auto size = [&] {
    std::error_code missing;
    const std::uintmax_t n = std::filesystem::file_size(file, missing);
    return missing ? 0 : n;
  };
  std::uintmax_t last = size();
  for (auto since = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - since < 500ms;) {
    std::this_thread::sleep_for(50ms);
    const std::uintmax_t now = size();
    if (now != last) {
      last = now;
      since = std::chrono::steady_clock::now();
    }
  }
  return last;
}

// A hundred refused commands, each followed by a long range scan, typed in one go: the screens
// between them change the message row again and again, and none of them needs to reach the
// terminal. Only the last one is sent, fewer bytes than a redraw of the whole bridge, and it
// is exactly what that redraw shows.
TEST_F(ScreenTest, CommandsTypedAheadSendOnlyTheScreenTheyLeave) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  const std::filesystem::path sent = pane.dir() / "sent";
  pane.recordOutput(sent);
  settle(pane);
  // A window-size signal without a change of size has the bridge redrawn in full.
  kill(pid, SIGWINCH);
  const std::uintmax_t redraw = settledSize(sent);
  ASSERT_GT(redraw, 500u);

  std::string keys;
  for (int i = 0; i < 100; ++i) keys += "x2";
  pane.type(keys);
  ASSERT_TRUE(pane.waitUntil([](const Capture& c) {
    return atCommandPrompt(c) && c.text(10, 43, 3) != "   " && c.text(16, 6, 10) == "          ";
  })) << pane.capture().text();
  const Capture left = settle(pane);
  const std::uintmax_t burst = settledSize(sent) - redraw;
  EXPECT_LE(burst, redraw);

  kill(pid, SIGWINCH);
  settledSize(sent);
  EXPECT_EQ(pane.capture(), left) << "sent:\n" << left.text() << "redrawn:\n"
                                  << pane.capture().text();
}

// How many times a process has given up the processor of its own accord: once for every wait,
// a pause's included.
long voluntarySwitches(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return -1;
}

// Three torpedoes typed in one go, then a refused key: each torpedo's track would show for six
// steps of 30 ms, but the keys behind it overwrite it before anyone sees it, so the track does
// not reach the terminal and its pauses are not waited for: the game does not wait once until
// the refused key has been answered. (In the run of seed 1 the ship stands in the first
// column with six free sectors above it, course 3.)
TEST_F(ScreenTest, PausesThatCommandsTypedAheadOverwriteAreNotWaitedFor) {
  // The game in progress is kept at every command prompt, and a flush to a disk waits too:
  // in memory it does not.
  char files[] = "/dev/shm/zelmo-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(files), nullptr) << "no /dev/shm";
  struct Cleanup {
    const char* path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{files};
  Start start;
  start.args = {"--seed", "1", "--dir", files};
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  const Figures before = readFigures(settle(pane));
  ASSERT_EQ(before.shipCol, 1) << pane.capture().text();
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  const long switches = voluntarySwitches(pid);
  ASSERT_GE(switches, 0);
  std::string keys;
  for (int i = 0; i < 3; ++i) keys += "43\r";
  pane.paste(keys + "x");
  ASSERT_TRUE(pane.waitForText("Bad command, retype:")) << pane.capture().text();
  const Capture after = settle(pane);
  EXPECT_EQ(readFigures(after).torpedoes, before.torpedoes - 3) << after.text();
  // The wait for the key after them is one, and a read or two may wait for the rest of the
  // keys: nothing near the eighteen pauses of the tracks. (The cruisers' answer to a fourth
  // torpedo would destroy the ship.)
  EXPECT_LT(voluntarySwitches(pid) - switches, 8);
}

struct ColourCase {
  const char* term;
  int brightFg;  // light red (colour 12) as the terminal shows it
  bool bold;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << "TERM=" << c.term; }

class Colours : public ScreenTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(Colours, BrightForegroundsAreColoursOrBold) {
  Start start;
  start.args = {"--check-terminal"};
  start.env = {std::string("TERM=") + GetParam().term};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText(kCheckReady));
  const Capture c = pane.capture();
  const Look& lightRed = c.cell(4, 52);  // "12" on black
  EXPECT_EQ(lightRed.glyph, "1");
  EXPECT_EQ(lightRed.fg, GetParam().brightFg);
  EXPECT_EQ(lightRed.bold, GetParam().bold);
  EXPECT_EQ(lightRed.bg, kSgrBlack);
  const Look& red = c.cell(4, 21);  // "4" on black
  EXPECT_EQ(red.glyph, "4");
  EXPECT_EQ(red.fg, kSgrRed);
  EXPECT_FALSE(red.bold);
  const Look& brown = c.cell(8, 51);  // background 6
  EXPECT_EQ(brown.bg, 3);
  const Look& title = c.cell(1, 2);  // the alert colours: bright white on blue
  EXPECT_EQ(title.glyph, "Z");
  EXPECT_EQ(title.fg, GetParam().bold ? kSgrWhite : kSgrBrightWhite);
  EXPECT_EQ(title.bold, GetParam().bold);
  EXPECT_EQ(title.bg, kSgrBlue);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Colours,
                         ::testing::Values(ColourCase{"tmux-256color", 9, false},
                                           ColourCase{"screen", kSgrRed, true}),
                         [](const auto& param) {
                           std::string name = param.param.term;
                           for (char& ch : name)
                             ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

struct GlyphCase {
  const char* locale;
  const char* marks[6];  // codes 0, 1, 127, 130, 219, 255
};

void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "LC_ALL=" << c.locale; }

class Glyphs : public ScreenTest, public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(Glyphs, EveryCodeIsOneCell) {
  Start start;
  start.args = {"--check-terminal"};
  start.env = {std::string("LC_ALL=") + GetParam().locale};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText(kCheckReady));
  const Capture c = pane.capture();
  const int codes[6] = {0, 1, 127, 130, 219, 255};
  for (int i = 0; i < 6; ++i) {
    const auto [r, col] = codeCell(codes[i]);
    EXPECT_EQ(c.cell(r, col).glyph, GetParam().marks[i]) << "code " << codes[i];
  }
  // One cell each: code 255 is still in its column at the end of the last row.
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Glyphs,
    ::testing::Values(GlyphCase{"C.UTF-8", {" ", "\u263A", "\u2302", "\u00E9", "\u2588", "\u00A0"}},
                      GlyphCase{"C", {" ", "o", "^", "e", "#", " "}}),
    [](const auto& param) {
      return std::string(param.param.locale) == "C" ? std::string("Ascii") : std::string("Utf8");
    });

TEST_F(ScreenTest, DangerBlinksByTheTerminal) {
  Start start;
  start.args = {"--check-terminal"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText(kCheckReady));
  const Capture c = pane.capture();
  const Look& danger = c.cell(11, 18);
  EXPECT_EQ(danger.glyph, "D");
  EXPECT_TRUE(danger.blink);
  EXPECT_EQ(danger.fg, kSgrWhite);
  EXPECT_EQ(danger.bg, kSgrRed);
  EXPECT_FALSE(c.cell(11, 3).blink);
}

TEST_F(ScreenTest, WithoutTheTerminalsBlinkDangerCellsShowAndHideInTurnsAtNoCost) {
  const ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string terminfo = terminfoWithoutBlink(dir.path);
  if (terminfo.empty()) GTEST_SKIP() << "infocmp or tic missing";
  Start start;
  start.args = {"--check-terminal"};
  start.env = {"TERMINFO=" + terminfo, "TERM=zelmo-noblink"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText(kCheckReady));
  bool shown = false;
  bool hidden = false;
  EXPECT_TRUE(pane.waitUntil(
      [&](const Capture& c) {
        const Look& danger = c.cell(11, 18);
        EXPECT_FALSE(danger.blink);
        EXPECT_EQ(danger.bg, kSgrRed);
        EXPECT_EQ(c.cell(11, 3).glyph, "n");  // the normal cells stay
        shown = shown || danger.glyph == "D";
        hidden = hidden || danger.glyph == " ";
        return shown && hidden;
      },
      3s));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  const std::optional<double> share = coreShareOver(pid, 5s);
  ASSERT_TRUE(share);
  EXPECT_LT(*share, 0.01);
}

TEST_F(ScreenTest, WithNoColourTheGamesSettingsStayApart) {
  Start start;
  start.args = {"--check-terminal"};
  start.env = {"NO_COLOR=1"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText(kCheckReady));
  const Capture c = pane.capture();
  const Look& normal = c.cell(11, 3);
  const Look& alert = c.cell(11, 11);
  const Look& danger = c.cell(11, 18);
  EXPECT_EQ(normal.glyph, "n");
  EXPECT_EQ(alert.glyph, "a");
  EXPECT_EQ(danger.glyph, "D");
  for (const Look* look : {&normal, &alert, &danger}) {
    EXPECT_EQ(look->fg, -1);
    EXPECT_EQ(look->bg, -1);
  }
  EXPECT_FALSE(normal.bold || normal.reverse || normal.blink);
  EXPECT_TRUE(alert.bold);
  EXPECT_FALSE(alert.reverse || alert.blink);
  EXPECT_TRUE(danger.reverse);
  EXPECT_TRUE(danger.blink);
}

}  // namespace
