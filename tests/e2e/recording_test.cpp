// Recordings of the real program: the same keys typed at any pace into windows of two sizes
// record the same events, which `zelmo --verify` accepts with the game's rating; a kill in the
// middle of a command leaves a recording that verifies up to the last command prompt, and the
// resumed game goes on in it; the listing names it; and nothing is recorded when asked not to.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "recording/cast.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"
#include "tests/support/bot.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

class Recordings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Pane::available()) GTEST_SKIP() << "tmux is not installed; end-to-end tests skipped";
  }
};

constexpr std::uint32_t kWonSeed = 28;

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The events without their times.
std::vector<std::string> eventsOf(const std::string& text) {
  std::vector<std::string> events;
  for (const recording::Event& e : recording::readCast(text).events) {
    events.push_back(std::string(1, e.type) + e.data);
  }
  return events;
}

std::vector<fs::path> castsIn(const fs::path& dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".cast") found.push_back(entry.path());
  }
  return found;
}

Start game(std::vector<std::string> args, const fs::path& dir, int cols = 80, int rows = 25) {
  Start start;
  start.args = std::move(args);
  start.args.insert(start.args.end(), {"--dir", dir.string()});
  start.cols = cols;
  start.rows = rows;
  return start;
}

TEST_F(Recordings, TheSameKeysInTwoWindowSizesRecordTheSameEventsWhichVerify) {
  const testing_support::BotResult won = testing_support::playSittingToWin(kWonSeed);
  ASSERT_TRUE(won.won) << won.summary;
  ScratchDir dir;
  std::vector<std::string> events[2];
  const int sizes[2][2] = {{80, 25}, {120, 40}};
  for (int k = 0; k < 2; ++k) {
    const fs::path file = dir.path / ("sitting" + std::to_string(k) + ".cast");
    Pane pane(game({"--seed", std::to_string(kWonSeed), "--record", file.string()}, dir.path,
                   sizes[k][0], sizes[k][1]));
    ASSERT_TRUE(waitForFirstKey(pane));
    // One window gets the keys command by command, the other all at once: the real terminal
    // skips screens then, the recording does not.
    if (k == 0) {
      for (std::size_t i = 0, from = 0; i <= won.commandKeys.size(); ++i) {
        const std::size_t to = i < won.commandKeys.size() ? won.commandKeys[i] : won.keys.size();
        pane.type(won.keys.substr(from, to - from));
        from = to;
        std::this_thread::sleep_for(150ms);
      }
    } else {
      pane.type(won.keys);
    }
    ASSERT_EQ(pane.waitForExit(20s), 0);
    ASSERT_TRUE(pane.waitForText(".cast")) << pane.capture().text();
    fs::remove(dir.path / "ZELMO.DAT");
    events[k] = eventsOf(readAll(file));
    const Result verified = runZelmo({"--verify", file.string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out.rfind("game 1: won at level 0, stardate ", 0), 0u) << verified.out;
    EXPECT_NE(verified.out.find(", rating " + std::to_string(static_cast<long>(won.rating)) +
                                ", initials BOT\n"),
              std::string::npos)
        << verified.out;
  }
  ASSERT_EQ(events[0].size(), events[1].size());
  for (std::size_t i = 0; i < events[0].size(); ++i) ASSERT_EQ(events[0][i], events[1][i]) << i;
}

TEST_F(Recordings, AKillDuringACommandLeavesARecordingToTheLastPromptThatTheResumedGameContinues) {
  ScratchDir dir;
  {
    Pane first(game({"--seed", "28"}, dir.path));
    ASSERT_TRUE(reachBridge(first)) << first.capture().text();
    first.type("0");
    ASSERT_TRUE(first.waitForText("Enter Course"));
    const int pid = first.gamePid();
    ASSERT_NE(pid, 0);
    kill(pid, SIGKILL);
    ASSERT_TRUE(waitGone(pid));
  }
  const std::vector<fs::path> casts = castsIn(dir.path / "recordings");
  ASSERT_EQ(casts.size(), 1u);
  EXPECT_EQ(casts[0].filename().string().substr(19), "Z-seed-28.cast");
  Result verified = runZelmo({"--verify", casts[0].string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "game 1: not finished\n");

  Pane next(game({}, dir.path));
  ASSERT_TRUE(next.waitForText("is waiting. Resume it (Y or N)?"));
  next.type("y");
  ASSERT_TRUE(next.waitUntil(atCommandPrompt));
  next.type("1");
  ASSERT_TRUE(next.waitForText("Hit Anything to Continue"));
  next.type(" ");
  ASSERT_TRUE(next.waitForText("Do you wish to play again"));
  next.type("n");
  ASSERT_EQ(next.waitForExit(), 0);
  ASSERT_TRUE(next.waitForText("zelmo --seed 28, recorded in ")) << next.capture().text();
  // No other file: the sitting went on in the resumed game's recording.
  ASSERT_EQ(castsIn(dir.path / "recordings").size(), 1u);
  const std::string text = readAll(casts[0]);
  EXPECT_NE(text.find(",\"m\",\"resumed\"]"), std::string::npos);
  verified = runZelmo({"--verify", casts[0].string()});
  EXPECT_EQ(verified.status, 0) << verified.err;
  EXPECT_EQ(verified.out, "game 1: self-destructed\n");
  const Result json = runZelmo({"--verify", casts[0].string(), "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"end\":\"self-destructed\""), std::string::npos) << json.out;

  const Result listed = runZelmo({"--recordings", "--dir", dir.path.string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("seed 28 "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("self-destructed"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(casts[0].filename().string()), std::string::npos) << listed.out;
}

TEST_F(Recordings, NothingIsRecordedWithNoRecordOrZelmoRecordOff) {
  for (const bool byVariable : {false, true}) {
    ScratchDir dir;
    Start start = game(byVariable ? std::vector<std::string>{} : std::vector<std::string>{"--no-record"}, dir.path);
    if (byVariable) start.env.push_back("ZELMO_RECORD=off");
    Pane pane(start);
    ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
    pane.press("C-c");
    ASSERT_EQ(pane.waitForExit(), 130);
    EXPECT_FALSE(fs::exists(dir.path / "recordings"));
  }
}

TEST_F(Recordings, AFileThatIsNoRecordingGetsOneLineAndStatusTwo) {
  ScratchDir dir;
  const fs::path junk = dir.path / "junk.cast";
  std::ofstream(junk) << "{\"version\": 1}\n";
  const Result r = runZelmo({"--verify", junk.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zelmo: " + junk.string() + " is not a recording: line 1: asciicast version 1, not 2\n");
  const Result missing = runZelmo({"--verify", (dir.path / "none.cast").string(), "--json"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("\"verdict\":\"not a recording\""), std::string::npos) << missing.out;
}

}  // namespace
