// Sittings replayed and games resumed in the real program: the keys that the bot typed in a
// headless sitting of a seed, typed into `zelmo --seed N`, show the same screens at every
// command prompt in any window and win the same game, whose record is written byte for byte;
// a game ended at a command prompt, however it ends, goes on at the next start with the same
// bridge; and a second game in the same directory is played without being kept.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>

#include "console/glyphs.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

class Replay : public PaneTest {};

// A level-0 game that the bot wins in a few dozen commands.
constexpr std::uint32_t kWonSeed = 28;

// A headless sitting of the seed played by the bot: its keys, and the screen at each of its
// command prompts.
struct Headless {
  testing_support::BotResult game;
  std::vector<console::Screen> prompts;
};

Headless headless(std::uint32_t seed) {
  Headless h{testing_support::playSittingToWin(seed), {}};
  testing_support::TempDir dir;
  testing_support::SittingGame t(seed, dir.path(), false);
  t.term.recordWaits(true);
  t.term.type(h.game.keys);
  t.play();
  for (std::size_t at : h.game.commandKeys) h.prompts.push_back(t.term.waits().at(at));
  return h;
}

// Rows 1 to 24 of the game's screen, as the pane shows them in the game's region: where the
// window is larger the region stands in its middle.
std::string shown(const Capture& c) {
  const int rows = c.rows() >= console::kRows ? console::kRows : console::kWorkRows;
  const int top = (c.rows() - rows) / 2;
  const int left = (c.cols() - console::kCols) / 2;
  std::string text;
  for (int r = 1; r <= console::kWorkRows; ++r) {
    text += c.text(top + r, left + 1, console::kCols) + "\n";
  }
  return text;
}

std::string modelText(const console::Screen& screen) {
  std::string text;
  for (int r = 1; r <= console::kWorkRows; ++r) {
    for (int col = 1; col <= console::kCols; ++col) {
      const unsigned char ch = screen.at(r, col).ch;
      console::appendUtf8(text, ch == 0 ? U' ' : console::pcGlyph(ch));
    }
    text += "\n";
  }
  return text;
}

// The program's last line: the seed that replays the sitting, and where it was recorded.
bool endsWithSeedLine(const Capture& c, std::uint32_t seed) {
  const std::string text = c.text();
  const std::string line = "zelmo --seed " + std::to_string(seed) + ", recorded in ";
  return text.find(line) != std::string::npos && text.find(".cast", text.find(line)) != std::string::npos;
}

// Types the keys into the pane command by command, each once the pane shows the screen of the
// headless sitting at that command prompt, up to the last prompt or the first `commands`.
void playAlong(const Pane& pane, const Headless& h, std::size_t commands = SIZE_MAX) {
  const std::string& keys = h.game.keys;
  const std::vector<std::size_t>& at = h.game.commandKeys;
  pane.type(keys.substr(0, at.front()));
  for (std::size_t i = 0; i < at.size() && i < commands; ++i) {
    const std::string expected = modelText(h.prompts[i]);
    const bool same = pane.waitUntil([&](const Capture& c) { return shown(c) == expected; });
    ASSERT_TRUE(same) << "command prompt " << i << ": expected\n"
                      << expected << "shown\n"
                      << shown(pane.capture());
    if (i + 1 < at.size() && i + 1 < commands) pane.type(keys.substr(at[i], at[i + 1] - at[i]));
  }
}

// The zelmo under test with the arguments, in a window of that size; with `dir`, keeping its
// files there (games that share one data directory).
Start game(std::vector<std::string> args, const fs::path& dir = {}, int cols = 80, int rows = 25) {
  Start start;
  start.args = std::move(args);
  if (!dir.empty()) start.args.insert(start.args.end(), {"--dir", dir.string()});
  start.cols = cols;
  start.rows = rows;
  return start;
}

using testing_support::readFile;

TEST_F(Replay, AWonGameTypedFromItsSeedWritesTheSameRecordAndEndsWithTheSeed) {
  const Headless h = headless(kWonSeed);
  ASSERT_TRUE(h.game.won) << h.game.summary;
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  Pane pane(game({"--seed", std::to_string(kWonSeed)}, dir.path));
  ASSERT_TRUE(waitForFirstKey(pane));
  playAlong(pane, h);
  // The last command, then the initials, the top ten and "N".
  pane.type(h.game.keys.substr(h.game.commandKeys.back()));
  ASSERT_EQ(pane.waitForExit(), 0);
  // Level 0 without screens is the second half of record 1: the entry at its best place.
  const std::string record = readFile(dir.path / "ZELMO.DAT");
  EXPECT_EQ(record, h.game.scoreFile);
  EXPECT_EQ(record.substr(190, 5), std::string("BOT\0\0", 5));
  EXPECT_FALSE(fs::exists(dir.path / "ZELMO.SAV"));
  EXPECT_TRUE(pane.waitUntil([](const Capture& c) { return endsWithSeedLine(c, 28); }))
      << pane.capture().text();
}

TEST_F(Replay, AHangUpAtTheInitialsQuestionEntersTheRatingWithWhatWasTyped) {
  const Headless h = headless(kWonSeed);
  ASSERT_TRUE(h.game.won) << h.game.summary;
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  Pane pane(game({"--seed", std::to_string(kWonSeed)}, dir.path));
  ASSERT_TRUE(waitForFirstKey(pane));
  playAlong(pane, h);
  const std::size_t last = h.game.commandKeys.back();
  const std::size_t initials = h.game.keys.rfind("BOT\r");
  ASSERT_NE(initials, std::string::npos);
  pane.type(h.game.keys.substr(last, initials - last) + "AB");
  ASSERT_TRUE(pane.waitForText("Please give your initials ? AB")) << pane.capture().text();
  const int pid = pane.gamePid();
  pane.close();
  ASSERT_TRUE(waitGone(pid));
  std::string expected = h.game.scoreFile;
  expected.replace(190, 3, "AB ");
  EXPECT_EQ(readFile(dir.path / "ZELMO.DAT"), expected);
}

class ReplayWindow : public Replay, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ReplayWindow, TheSameSeedAndKeysShowTheSameScreens) {
  const auto [cols, rows] = GetParam();
  const Headless h = headless(7);
  Pane pane(game({"--seed", "7"}, {}, cols, rows));
  ASSERT_TRUE(waitForFirstKey(pane));
  playAlong(pane, h, 12);
}

std::string windowName(const ::testing::TestParamInfo<std::pair<int, int>>& window) {
  return std::to_string(window.param.first) + "x" + std::to_string(window.param.second);
}

INSTANTIATE_TEST_SUITE_P(Windows, ReplayWindow,
                         ::testing::Values(std::pair{80, 24}, std::pair{100, 30}), windowName);

enum class End { kHangUp, kTerminate, kKill, kBreakKey };

class Resume : public Replay, public ::testing::WithParamInterface<End> {};

TEST_P(Resume, AGameEndedAtACommandPromptGoesOnAtTheNextStartWithTheSameBridge) {
  const Headless h = headless(kWonSeed);
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  Capture bridge("", 25, 80);
  int stardate = 0;
  {
    Pane first(game({"--seed", std::to_string(kWonSeed)}, dir.path));
    ASSERT_TRUE(waitForFirstKey(first));
    playAlong(first, h, 6);
    bridge = first.capture();
    stardate = readFigures(bridge).stardate;
    const int pid = first.gamePid();
    ASSERT_NE(pid, 0);
    switch (GetParam()) {
      case End::kHangUp:
        first.close();
        break;
      case End::kTerminate:
        kill(pid, SIGTERM);
        break;
      case End::kKill:
        kill(pid, SIGKILL);
        break;
      case End::kBreakKey:
        first.press("C-c");
        break;
    }
    ASSERT_TRUE(waitGone(pid));
  }
  Pane next(game({}, dir.path));
  ASSERT_TRUE(next.waitForText("is waiting. Resume it (Y or N)?"));
  EXPECT_EQ(lastLine(next.capture()), "     A game saved on stardate " + std::to_string(stardate) +
                                          " (level 0) is waiting. Resume it (Y or N)?");
  next.type("y");
  ASSERT_TRUE(next.waitUntil([&](const Capture& c) { return c == bridge; }))
      << "before:\n" << bridge.text() << "after:\n" << next.capture().text();
  // Self-destruct, the losing page, the top ten and "N": the game ends, and with it the file;
  // the line that replays it gives the seed it was started with.
  next.type("1");
  ASSERT_TRUE(next.waitForText("Hit Anything to Continue"));
  next.type(" ");
  ASSERT_TRUE(next.waitForText("Do you wish to play again"));
  next.type("n");
  ASSERT_EQ(next.waitForExit(), 0);
  EXPECT_FALSE(fs::exists(dir.path / "ZELMO.SAV"));
  EXPECT_TRUE(next.waitUntil([](const Capture& c) { return endsWithSeedLine(c, 28); }))
      << next.capture().text();
}

std::string endName(const ::testing::TestParamInfo<End>& end) {
  const char* names[] = {"HangUp", "Terminate", "Kill", "BreakKey"};
  return names[static_cast<int>(end.param)];
}

INSTANTIATE_TEST_SUITE_P(Ends, Resume,
                         ::testing::Values(End::kHangUp, End::kTerminate, End::kKill,
                                           End::kBreakKey),
                         endName);

TEST_F(Replay, ASecondGameInTheSameDirectoryIsPlayedWithoutBeingKept) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path.empty());
  Pane first(game({}, dir.path));
  ASSERT_TRUE(reachBridge(first));
  const fs::path file = dir.path / "ZELMO.SAV";
  ASSERT_TRUE(fs::exists(file));
  const std::string kept = readFile(file);

  Pane second(game({}, dir.path));
  ASSERT_TRUE(second.waitForText("Hit Anything to Continue"));
  const std::string notice =
      "Another game is being played in this data directory: this one is not saved.";
  EXPECT_EQ(second.capture().row(1).substr(0, notice.size() + 1), notice + " ");
  second.type(" ");
  ASSERT_TRUE(reachBridge(second));
  second.type("2");  // a scan, and another command prompt
  ASSERT_TRUE(second.waitUntil([](const Capture& c) { return c.text(15, 17, 1) == "*"; }));
  EXPECT_EQ(readFile(file), kept);
}

}  // namespace
