// The PC's own colours in a terminal that takes 24-bit colour: every way the terminal can say so
// (COLORTERM, RGB or Tc in its description) and --colors=pc draw the sixteen colours exactly,
// the bridge and its border included; --colors=terminal and NO_COLOR go back to the terminal's
// palette or to none; and every way out leaves the terminal as it was, its palette untouched.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/palette.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"
#include "tests/fixture.h"

namespace {

using namespace e2e;
using testing_support::readFile;

class TrueColour : public PaneTest {};

constexpr const char* kCheckReady = "Keys received: 0";

constexpr int pc(int colour) { return kSgrDirect | static_cast<int>(console::kPcColours[colour]); }

struct Saying {
  const char* name;
  std::vector<std::string> env;
  std::vector<std::string> args;
  const char* capability = nullptr;  // added to the terminal's description
};

void PrintTo(const Saying& s, std::ostream* os) { *os << s.name; }

class SaysTrueColour : public TrueColour, public ::testing::WithParamInterface<Saying> {};

// The check page shows every colour: the sixteen foregrounds on black and on blue, the eight
// backgrounds, the game's three settings.
TEST_P(SaysTrueColour, TheCheckPageShowsThePcsOwnColours) {
  const ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  Start start;
  start.args = {"--check-terminal"};
  start.args.insert(start.args.end(), GetParam().args.begin(), GetParam().args.end());
  start.env = GetParam().env;
  if (GetParam().capability != nullptr) {
    const std::string terminfo = terminfoWith(dir.path, "zelmo-direct", GetParam().capability);
    if (terminfo.empty()) GTEST_SKIP() << "infocmp or tic missing";
    start.env.insert(start.env.end(), {"TERMINFO=" + terminfo, "TERM=zelmo-direct"});
  }
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText(kCheckReady)) << pane.capture().text();
  const Capture c = pane.capture();
  EXPECT_EQ(c.text(2, 2, 30), "Colours: the PC's own (24-bit)");
  for (int fg = 0; fg < 16; ++fg) {
    SCOPED_TRACE("foreground " + std::to_string(fg));
    const int col = 5 + 4 * fg;  // the last digit of the colour's number
    EXPECT_EQ(c.cell(4, col).glyph, std::to_string(fg % 10));
    EXPECT_EQ(c.cell(4, col).fg, pc(fg));
    EXPECT_EQ(c.cell(4, col).bg, pc(0));
    EXPECT_EQ(c.cell(5, col).fg, pc(fg));
    EXPECT_EQ(c.cell(5, col).bg, pc(1));
    EXPECT_FALSE(c.cell(4, col).bold);
  }
  for (int bg = 0; bg < 8; ++bg) {
    EXPECT_EQ(c.cell(8, 3 + 8 * bg).bg, pc(bg)) << "background " << bg;
  }
  // The two that terminals are known to show otherwise: the blue and the brown.
  EXPECT_EQ(c.cell(5, 3).bg, kSgrDirect | 0x0000AA);
  EXPECT_EQ(c.cell(8, 51).bg, kSgrDirect | 0xAA5500);
  const Look& danger = c.cell(11, 18);
  EXPECT_EQ(danger.glyph, "D");
  EXPECT_TRUE(danger.blink);
  EXPECT_EQ(danger.fg, kSgrDirect | 0xAAAAAA);
  EXPECT_EQ(danger.bg, kSgrDirect | 0xAA0000);
  EXPECT_EQ(c.cell(1, 2).fg, kSgrDirect | 0xFFFFFF);  // the alert colours, the title's
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, SaysTrueColour,
    ::testing::Values(Saying{"ColorTermTruecolor", {"COLORTERM=truecolor"}, {}},
                      Saying{"ColorTerm24bit", {"COLORTERM=24bit"}, {}},
                      Saying{"DescriptionRGB", {}, {}, "RGB"},
                      Saying{"DescriptionTc", {}, {}, "Tc"},
                      Saying{"AskedFor", {}, {"--colors=pc"}}),
    [](const auto& param) { return std::string(param.param.name); });

// The bridge of a seed, in a window larger than the game: every cell of the game and of the
// margin in 24-bit colour, the margin in the border's blue.
TEST_F(TrueColour, TheBridgeAndItsBorderAreInThePcsOwnColours) {
  Start start;
  start.args = {"--seed", "28", "--no-record"};
  start.env = {"COLORTERM=truecolor"};
  Pane pane(start);
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  pane.resize(100, 30);
  ASSERT_TRUE(pane.waitUntil([](const Capture& now) {
    return now.cols() == 100 && now.row(3).find("Zelmo 1.2") != std::string::npos;
  })) << pane.capture().text();
  const Capture c = settle(pane);
  // The game's 80 x 25 in the middle: rows 3 to 27, columns 11 to 90.
  for (int r = 3; r <= 27; ++r) {
    for (int col = 11; col <= 90; ++col) {
      const Look& look = c.cell(r, col);
      ASSERT_GE(look.fg, kSgrDirect) << "row " << r << ", column " << col;
      ASSERT_GE(look.bg, kSgrDirect) << "row " << r << ", column " << col;
    }
  }
  EXPECT_EQ(c.cell(3, 11).bg, kSgrDirect | 0x0000AA);
  const int commandRow = [&] {
    for (int r = 3; r <= 26; ++r) {
      if (c.row(r).find("COMMAND:") != std::string::npos) return r;
    }
    return 0;
  }();
  ASSERT_NE(commandRow, 0) << c.text();
  const int commandCol = static_cast<int>(c.row(commandRow).find("COMMAND:")) + 1;
  EXPECT_EQ(c.cell(commandRow, commandCol).fg, kSgrDirect | 0xAAAAAA);
  EXPECT_EQ(c.cell(commandRow, commandCol).bg, kSgrDirect | 0x0000AA);
  for (auto [r, col] : {std::pair{1, 1}, {2, 50}, {3, 10}, {3, 91}, {28, 50}, {30, 100}}) {
    EXPECT_EQ(c.cell(r, col).bg, kSgrDirect | 0x0000AA) << "margin at row " << r << ", column " << col;
  }
}

// The terminal says it takes 24-bit colour, and the player asks otherwise.
TEST_F(TrueColour, TheTerminalsOwnOrNoneWhenAsked) {
  const struct {
    std::vector<std::string> env;
    std::vector<std::string> args;
    const char* line;
    int blue, brown;  // the backgrounds 1 and 6
  } cases[] = {
      {{"COLORTERM=truecolor"}, {"--colors=terminal"}, "Colours: the terminal's 16, as", 4, 3},
      {{"COLORTERM=truecolor", "NO_COLOR=1"}, {"--colors=pc"}, "Colours: none (NO_COLOR is set)",
       -1, -1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.line);
    Start start;
    start.args = {"--check-terminal"};
    start.args.insert(start.args.end(), k.args.begin(), k.args.end());
    start.env = k.env;
    Pane pane(start);
    ASSERT_TRUE(pane.waitForText(kCheckReady)) << pane.capture().text();
    const Capture c = pane.capture();
    EXPECT_EQ(c.text(2, 2, static_cast<int>(std::string(k.line).size())), k.line);
    EXPECT_EQ(c.cell(5, 3).bg, k.blue);
    EXPECT_EQ(c.cell(8, 51).bg, k.brown);
    int direct = 0;
    for (int r = 1; r <= c.rows(); ++r) {
      for (int col = 1; col <= c.cols(); ++col) {
        direct += c.cell(r, col).fg >= kSgrDirect || c.cell(r, col).bg >= kSgrDirect ? 1 : 0;
      }
    }
    EXPECT_EQ(direct, 0) << "cells in 24-bit colour";
  }
}

// The parameters of the last rendition (ESC [ ... m) of the output; nothing when there is none.
std::optional<std::string> lastRendition(const std::string& out) {
  std::optional<std::string> last;
  for (std::size_t i = out.find("\x1b["); i != std::string::npos; i = out.find("\x1b[", i + 2)) {
    std::size_t end = i + 2;
    while (end < out.size() && ((out[end] >= '0' && out[end] <= '9') || out[end] == ';')) ++end;
    if (end < out.size() && out[end] == 'm') last = out.substr(i + 2, end - i - 2);
  }
  return last;
}

// The output ends in the plain rendition, "ESC [ m" or "ESC [ 0 m".
bool endsPlain(const std::string& out) {
  const std::optional<std::string> last = lastRendition(out);
  return last && last->find_first_not_of('0') == std::string::npos;
}

// What the game sent, once it ends in the plain rendition: tmux copies the output a little
// after the pane shows it.
std::string sentOnceSettled(const std::filesystem::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::string out = readFile(file);
  while (!endsPlain(out) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(25ms);
    out = readFile(file);
  }
  return out;
}

enum class Way { kLastQuestion, kCtrlC, kTerminate, kHangUp, kSuspend };

struct WayOut {
  const char* name;
  Way way;
};

void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class WayOutInTrueColour : public TrueColour, public ::testing::WithParamInterface<WayOut> {};

// Whichever way the game ends, the terminal is given back as it was: its settings, the cursor,
// the shell's screen, the plain rendition; and nothing the game sent ever set the terminal's
// palette or its colours (no operating system command at all).
TEST_P(WayOutInTrueColour, LeavesTheTerminalAsItWas) {
  const ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::filesystem::path output = dir.path / "output";
  const Way way = GetParam().way;
  Start start;
  start.args = {"--seed", "28", "--no-record"};
  start.env = {"COLORTERM=truecolor"};
  start.jobControl = way == Way::kSuspend;
  start.output = output;
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  int status = 0;
  switch (way) {
    case Way::kLastQuestion:
      break;
    case Way::kCtrlC:
      pane.press("C-c");
      status = 130;
      break;
    case Way::kTerminate:
      kill(pid, SIGTERM);
      status = 128 + SIGTERM;
      break;
    case Way::kHangUp:
      kill(pid, SIGHUP);
      status = 128 + SIGHUP;
      break;
    case Way::kSuspend: {
      const Capture before = pane.capture();
      pane.press("C-z");
      ASSERT_TRUE(pane.waitForText("Stopped")) << pane.capture().text();
      EXPECT_TRUE(pane.waitForFormat("#{alternate_on}", "0"));
      EXPECT_TRUE(pane.waitForFormat("#{cursor_flag}", "1"));
      EXPECT_TRUE(endsPlain(sentOnceSettled(output))) << "the rendition left while suspended";
      pane.type("fg");
      pane.press("Enter");
      EXPECT_TRUE(pane.waitUntil([&](const Capture& c) { return c == before; }))
          << pane.capture().text();
      break;
    }
  }
  if (way == Way::kLastQuestion || way == Way::kSuspend) {
    EXPECT_EQ(playToEnd(pane), 0);
  } else {
    EXPECT_EQ(pane.waitForExit(), status);
  }
  EXPECT_TRUE(waitGone(pid));
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
  EXPECT_TRUE(pane.waitForFormat("#{cursor_flag}", "1"));
  EXPECT_TRUE(pane.waitForFormat("#{alternate_on}", "0"));
  if (way == Way::kLastQuestion) {
    // The last page stays above the shell in the PC's grey on black, and what follows it is in
    // the terminal's own colours again.
    ASSERT_TRUE(pane.waitForText("zelmo --seed 28")) << pane.capture().text();
    const Capture c = pane.capture();
    int row = 0;
    for (int r = 1; r <= c.rows(); ++r) {
      if (c.row(r).find("Do you wish to play again") != std::string::npos) row = r;
    }
    ASSERT_NE(row, 0) << c.text();
    EXPECT_EQ(c.cell(row, 6).fg, kSgrDirect | 0xAAAAAA);
    EXPECT_EQ(c.cell(row, 6).bg, kSgrDirect | 0x000000);
    EXPECT_EQ(c.cell(row + 1, 1).glyph, "z");
    EXPECT_EQ(c.cell(row + 1, 1).fg, -1);
    EXPECT_EQ(c.cell(row + 1, 1).bg, -1);
  }
  const std::string out = sentOnceSettled(output);
  EXPECT_NE(out.find("\x1b[38;2;"), std::string::npos) << "no 24-bit colour was sent";
  EXPECT_TRUE(endsPlain(out)) << "the last rendition: " << lastRendition(out).value_or("none");
  EXPECT_EQ(out.find("\x1b]"), std::string::npos) << "an operating system command was sent";
}

INSTANTIATE_TEST_SUITE_P(Ways, WayOutInTrueColour,
                         ::testing::Values(WayOut{"LastQuestion", Way::kLastQuestion},
                                           WayOut{"CtrlC", Way::kCtrlC},
                                           WayOut{"Terminate", Way::kTerminate},
                                           WayOut{"HangUp", Way::kHangUp},
                                           WayOut{"Suspend", Way::kSuspend}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
