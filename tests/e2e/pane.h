// End-to-end tests run the built zelmo in a real pseudo-terminal: a tmux pane on a private tmux
// server of its own. Keys go in through send-keys, the screen comes back through capture-pane
// with its colours, and the game's process and the terminal's settings can be looked at from
// outside. A flow of the game is: start a Pane, wait for a text, press keys, read cells.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// One cell of a captured pane. Colours are SGR numbers: -1 the terminal's default, 0..7 the
// normal colours (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white),
// 8..15 their bright forms, up to 255 for the 256-colour palette; a 24-bit colour is
// kSgrDirect | 0xRRGGBB.
struct Look {
  std::string glyph = " ";  // the character, UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// SGR colour numbers of the colours the game uses.
inline constexpr int kSgrBlack = 0, kSgrRed = 1, kSgrBlue = 4, kSgrWhite = 7, kSgrBrightWhite = 15;
inline constexpr int kSgrDirect = 1 << 24;

class Capture {
 public:
  Capture(std::string_view escaped, int rows, int cols);
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Rows and columns from 1, as on the pane.
  const Look& cell(int row, int col) const;
  std::string row(int r) const;  // the row's glyphs, trailing blanks included
  std::string text() const;      // every row, each followed by a newline
  // `length` glyphs of the row from the column on.
  std::string text(int row, int col, int length) const;
  bool contains(std::string_view text) const {
    return this->text().find(text) != std::string::npos;
  }
  // Two captures are the same when text and colours are.
  bool operator==(const Capture& other) const { return raw_ == other.raw_; }

 private:
  std::string raw_;
  int rows_;
  int cols_;
  std::vector<std::vector<Look>> cells_;
};

// The game in a pane keeps its files where the pane's directory leads it: there when it holds
// ZELMO.HLP or ZELMO.DAT, otherwise in <dir>/data/zelmo (XDG_DATA_HOME is <dir>/data), it
// never finds instructions installed on the machine (XDG_DATA_DIRS leads nowhere), and it is
// not told of 24-bit colour (COLORTERM is unset); env may change that.
struct Start {
  std::string program;            // the zelmo to run; the one under test when empty
  std::vector<std::string> args;  // arguments of zelmo
  int cols = 80;
  int rows = 25;
  std::vector<std::string> env;  // NAME=value for the game, after LC_ALL=C.UTF-8; NAME unsets it
  bool ignoreHangUp = false;     // start the game with SIGHUP ignored, as nohup does
  bool helpFile = false;         // put the shipped ZELMO.HLP into the working directory
  // Start an interactive shell with job control in the pane and type the command into it
  // (for suspending); otherwise the pane runs the game under a plain sh.
  bool jobControl = false;
  // Every byte the game writes to its terminal, from its first on, is copied to this file too
  // (as Pane::recordOutput does), a little after it reaches the pane.
  std::filesystem::path output;
};

class Pane {
 public:
  // Whether tmux can be run here; the tests skip without it.
  static bool available();

  explicit Pane(const Start& start = {});
  ~Pane();
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  // Keys: literal text, or one key by its tmux name (Escape, Up, F1, Home, C-c, M-x, ...).
  void type(std::string_view text) const;
  void press(std::string_view key) const;
  void resize(int cols, int rows) const;
  // Pastes the text into the terminal, all of it at once, as a terminal pastes.
  void paste(std::string_view text) const;
  // From now on every byte the game writes to its terminal is copied to the end of `file` too,
  // a little after it reaches the pane.
  void recordOutput(const std::filesystem::path& file) const;
  // Closes the terminal under the game, as closing its window does.
  void close() const;

  Capture capture() const;
  // Polls the pane until the condition holds; false when the time runs out.
  bool waitUntil(const std::function<bool(const Capture&)>& condition, Millis timeout = 5s) const;
  bool waitForText(std::string_view text, Millis timeout = 5s) const;
  // A tmux format of the pane, e.g. "#{cursor_flag}".
  std::string format(std::string_view format) const;
  // Polls the format until it shows `value`. tmux reads the terminal's output on its own time:
  // what the game wrote just before it ended may not be on the pane yet when its exit is seen.
  bool waitForFormat(std::string_view format, std::string_view value, Millis timeout = 5s) const;

  // The game's process id, once it runs (0 when it cannot be found in time).
  int gamePid(Millis timeout = 5s) const;
  // The game's exit status as its shell saw it (128 + n after signal n), once it has ended.
  std::optional<int> waitForExit(Millis timeout = 10s) const;
  // The pane's terminal settings (stty -g) before the game started and after it ended.
  std::string settingsBefore() const;
  std::string settingsAfter() const;

  // The game's working directory, fresh for every pane.
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::vector<std::string> tmux(std::vector<std::string> args) const;
  std::string tmuxOutput(std::vector<std::string> args) const;

  std::string socket_;
  std::filesystem::path dir_;
  int panePid_ = 0;
};

// The fixture of the end-to-end tests: each skips, saying why, where tmux is missing.
class PaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Pane::available()) GTEST_SKIP() << "tmux is not installed; end-to-end tests skipped";
  }
};

// --- processes ---

// utime + stime of a process, in clock ticks.
std::optional<long long> cpuTicks(int pid);
// The share of one core that a process uses over a few seconds of watching, or nothing when
// the process cannot be read.
std::optional<double> coreShareOver(int pid, std::chrono::seconds watch);
// True once the process no longer exists (a zombie counts as gone).
bool gone(int pid);
// True while the process is stopped (suspended).
bool stopped(int pid);
bool waitGone(int pid, Millis timeout = 5s);

struct Result {
  int status = -1;  // exit status, or 128 + n when ended by signal n
  std::string out;
  std::string err;
};
// Where and how a program runs, beyond its arguments.
struct RunIn {
  std::filesystem::path dir;     // the working directory; the test's own when empty
  std::vector<std::string> env;  // NAME=value replacing the variable, or NAME alone to unset it
  std::string program;           // instead of the zelmo under test
};
// Runs a shell script to its end.
Result runShell(const std::string& script);
// Runs zelmo with the arguments, standard input from stdinPath and output into pipes.
Result runZelmo(const std::vector<std::string>& args, const std::string& stdinPath = "/dev/null",
                const RunIn& in = {});

// A fresh directory that goes with the object.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path path;  // empty when none could be made
};

// A terminal description like tmux's but without blinking, compiled into `dir`, for a game
// that must blink by itself (TERMINFO=dir, TERM=zelmo-noblink); empty when the terminfo tools
// are missing.
std::string terminfoWithoutBlink(const std::filesystem::path& dir);
// tmux's terminal description under another name with one capability more (such as "RGB"),
// compiled into `dir` (TERMINFO=dir, TERM=name); empty when the terminfo tools are missing.
std::string terminfoWith(const std::filesystem::path& dir, const std::string& name,
                         const std::string& capability);

// The path of the zelmo under test and of the source tree.
std::string zelmoPath();
std::filesystem::path sourceDir();

}  // namespace e2e
