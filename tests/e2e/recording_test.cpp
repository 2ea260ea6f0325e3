// Recordings of the real program: the same keys typed at any pace into windows of two sizes
// record the same events, which `zelmo --verify` accepts with the game's rating; a kill in the
// middle of a command leaves a recording that verifies up to the last command prompt, and the
// resumed game goes on in it; the listing names it; and nothing is recorded when asked not to.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "console/glyphs.h"
#include "recording/cast.h"
#include "tests/e2e/flows.h"
#include "tests/fixture.h"
#include "tests/e2e/pane.h"
#include "tests/support/bot.h"
#include "tests/support/terminal_emulator.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

class Recordings : public PaneTest {};

constexpr std::uint32_t kWonSeed = 28;

using testing_support::readFile;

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
    events[k] = eventsOf(readFile(file));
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

// A recording is made for a terminal of its own: the same keys played where the PC's own
// colours are drawn in 24-bit colour and where the terminal's palette is record the same header
// (but for its start time) and the same events, none of them in 24-bit colour.
TEST_F(Recordings, TheColoursOfThePlayersTerminalChangeNothingRecorded) {
  const testing_support::BotResult won = testing_support::playSittingToWin(kWonSeed);
  ASSERT_TRUE(won.won) << won.summary;
  ScratchDir dir;
  std::string headers[2];
  std::vector<std::string> events[2];
  const char* colours[2] = {"--colors=pc", "--colors=terminal"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(colours[k]);
    const fs::path file = dir.path / ("sitting" + std::to_string(k) + ".cast");
    Start start = game({"--seed", std::to_string(kWonSeed), "--record", file.string(), colours[k]},
                       dir.path);
    start.env = {"COLORTERM=truecolor"};
    start.output = dir.path / ("output" + std::to_string(k));
    Pane pane(start);
    ASSERT_TRUE(waitForFirstKey(pane));
    pane.type(won.keys);
    ASSERT_EQ(pane.waitForExit(20s), 0);
    ASSERT_TRUE(pane.waitForText(".cast")) << pane.capture().text();
    // The next sitting starts from the same score file, which the header holds.
    fs::remove(dir.path / "ZELMO.DAT");
    const std::string text = readFile(file);
    headers[k] = std::regex_replace(text.substr(0, text.find('\n')),
                                    std::regex("\"timestamp\":[0-9]+"), "");
    events[k] = eventsOf(text);
    EXPECT_EQ(text.find("38;2;"), std::string::npos);
    // The terminal itself was drawn as asked.
    EXPECT_EQ(readFile(start.output).find("\x1b[38;2;") != std::string::npos, k == 0);
  }
  EXPECT_EQ(headers[0], headers[1]);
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
  const std::string text = readFile(casts[0]);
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

namespace {

// The cells that the recording's screens leave in an 80 x 25 terminal after its first `keys`
// keys, as text and colours a pane shows.
struct Cells {
  std::vector<std::string> glyphs;
  std::vector<int> fg, bg;
};

Cells recordedAfter(const recording::Cast& cast, std::size_t keys) {
  testing_support::TerminalEmulator t(25, 80);
  std::size_t taken = 0;
  for (const recording::Event& e : cast.events) {
    if (e.type == 'i' && taken++ == keys) break;
    if (e.type == 'o') t.feed(e.data);
  }
  Cells cells;
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 80; ++c) {
      std::string glyph;
      console::appendUtf8(glyph, t.at(r, c).glyph);
      cells.glyphs.push_back(glyph);
      cells.fg.push_back(t.at(r, c).pen.fg);
      cells.bg.push_back(t.at(r, c).pen.bg);
    }
  }
  return cells;
}

Cells paneCells(const Capture& c) {
  Cells cells;
  for (int r = 1; r <= 24; ++r) {
    for (int col = 1; col <= 80; ++col) {
      const Look& look = c.cell(r, col);
      cells.glyphs.push_back(look.glyph);
      cells.fg.push_back(look.fg);
      cells.bg.push_back(look.bg);
    }
  }
  return cells;
}

bool sameCells(const Cells& a, const Cells& b) {
  for (std::size_t k = 0; k < a.glyphs.size(); ++k) {
    // A blank shows only its background.
    if (a.glyphs[k] != b.glyphs[k] || a.bg[k] != b.bg[k]) return false;
    if (a.glyphs[k] != " " && a.fg[k] != b.fg[k]) return false;
  }
  return true;
}

TEST_F(Recordings, AReplayInTheTerminalShowsTheRecordingsCellsAtEveryKey) {
  ScratchDir dir;
  const fs::path file = dir.path / "short.cast";
  {
    // A short sitting: no instructions, no screens, level 0, a long range scan, a refused
    // command, self-destruct, the end pages and no other game. The first key comes late, so that
    // the replay can be paused before it.
    Pane pane(game({"--seed", "28", "--record", file.string()}, dir.path));
    ASSERT_TRUE(waitForFirstKey(pane));
    std::this_thread::sleep_for(1900ms);
    for (const char* keys : {"n", "n", "0\r", "2", "9", "1", " ", "n"}) {
      pane.type(keys);
      // The losing page comes after a look at the bridge, in which keys are dropped.
      std::this_thread::sleep_for(keys[0] == '1' ? 1300ms : 120ms);
    }
    ASSERT_EQ(pane.waitForExit(), 0) << pane.capture().text();
  }
  const recording::Cast cast = recording::readCast(readFile(file));
  std::size_t keys = 0;
  for (const recording::Event& e : cast.events) keys += e.type == 'i' ? 1 : 0;
  ASSERT_EQ(keys, 9u);

  Pane replay(game({"--replay", file.string()}, dir.path, 80, 26));
  ASSERT_TRUE(replay.waitForText("replay 0:00 / 0:0"));
  replay.type(" ");
  ASSERT_TRUE(replay.waitForText("  paused")) << replay.capture().text();
  for (std::size_t k = 0; k <= keys; ++k) {
    const Cells want = recordedAfter(cast, k);
    const bool same = replay.waitUntil([&](const Capture& c) { return sameCells(paneCells(c), want); });
    ASSERT_TRUE(same) << "after key " << k << ":\n" << replay.capture().text();
    if (k < keys) replay.type(".");
  }
  ASSERT_TRUE(replay.waitForText("ended: q ends")) << replay.capture().text();
  replay.type("q");
  EXPECT_EQ(replay.waitForExit(), 0);
  // The replay touched nothing of the game's files.
  EXPECT_FALSE(fs::exists(dir.path / "ZELMO.SAV"));

  // A recording whose screens were edited: the replay says where in one line, and stops.
  std::string edited = readFile(file);
  const std::size_t at = edited.find("Welcome to Zelmo");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 7, "Goodbye");
  std::ofstream(dir.path / "edited.cast", std::ios::binary) << edited;
  Pane bad(game({"--replay", (dir.path / "edited.cast").string()}, dir.path, 80, 26));
  EXPECT_EQ(bad.waitForExit(), 1);
  EXPECT_TRUE(bad.waitForText("edited.cast differs at 0:00 (line 2)"))
      << bad.capture().text();
}

}  // namespace

namespace {

// What `asciinema cat` of the file leaves in an 80 x 25 terminal, as text and colours a pane
// shows.
Cells catCells(const fs::path& file, const fs::path& scratch) {
  const fs::path out = scratch / "cat.out";
  // asciinema puts /dev/tty in raw mode: it gets a pseudo-terminal of its own.
  const std::string command = "script -qfec 'asciinema cat " + file.string() + "' /dev/null > " +
                              out.string() + " 2>/dev/null < /dev/null";
  if (std::system(command.c_str()) != 0) return {};
  recording::Cast cast;
  cast.events.push_back({0, 'o', readFile(out), 0});
  return recordedAfter(cast, 1);
}

TEST_F(Recordings, WhileTheGameWaitsItsFileHoldsTheScreenAndAnEndBySignalWritesItAll) {
  struct Case {
    const char* name;
    int signal;  // 0: Ctrl-C typed
  } cases[] = {{"a hang-up", SIGHUP}, {"SIGTERM", SIGTERM}, {"Ctrl-C", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    Pane pane(game({"--seed", "28"}, dir.path));
    ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
    // A long range scan, then the command prompt again.
    const std::string unscanned = pane.capture().text(10, 36, 15);
    pane.type("2");
    ASSERT_TRUE(pane.waitUntil([&](const Capture& cap) {
      return atCommandPrompt(cap) && cap.text(10, 36, 15) != unscanned;
    })) << pane.capture().text();
    const std::vector<fs::path> casts = castsIn(dir.path / "recordings");
    ASSERT_EQ(casts.size(), 1u);
    const Cells waiting = paneCells(pane.capture());
    // The file as it stands while the game waits for the next command: the screen the player
    // sees.
    bool same = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !same && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(50ms)) {
      same = sameCells(catCells(casts[0], dir.path), waiting);
    }
    EXPECT_TRUE(same);
    const int pid = pane.gamePid();
    ASSERT_NE(pid, 0);
    if (c.signal != 0) {
      kill(pid, c.signal);
    } else {
      pane.press("C-c");
    }
    ASSERT_TRUE(waitGone(pid));
    EXPECT_TRUE(sameCells(catCells(casts[0], dir.path), waiting));
    const Result verified = runZelmo({"--verify", casts[0].string()});
    EXPECT_EQ(verified.status, 0) << verified.err;
    EXPECT_EQ(verified.out, "game 1: not finished\n");
  }
}

TEST_F(Recordings, ARecordingOfItsHeaderAloneSaysThatItHoldsNoGame) {
  ScratchDir dir;
  const fs::path file = dir.path / "short.cast";
  {
    Pane pane(game({"--seed", "28", "--record", file.string()}, dir.path));
    ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
    pane.press("C-c");
    ASSERT_EQ(pane.waitForExit(), 130);
  }
  const std::string text = readFile(file);
  const fs::path header = dir.path / "header.cast";
  std::ofstream(header, std::ios::binary) << text.substr(0, text.find('\n') + 1);
  const Result r = runZelmo({"--verify", header.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "no game in this recording\n");
}

}  // namespace
