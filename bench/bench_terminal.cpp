// The benchmark of the real program in a pseudo-terminal of 80 x 25 (TERM=xterm-256color),
// side by side with a minimal ncurses program that shows one full coloured screen and exits:
//   - start-up to the first full frame, the median of several runs of each, taken in turns;
//   - peak memory (VmHWM of /proc/PID/status) at the first frame, and of the program over a
//     whole game: the tests' bot's won game of a seed, typed into `zelmo --seed N` a key at a
//     time, each when the terminal has gone quiet; with --smaps, where the memory at the first
//     frame and at the end of a whole game goes (the resident memory of each mapped file, of
//     the heap and the rest);
//   - the bytes the real backend sends per command of the fixed game, next to the cells those
//     commands changed, and what one full redraw of the bridge costs; the same again where the
//     terminal says it takes 24-bit colour and the game draws the PC's own colours;
//   - the processor time the game takes while it waits for a key and during a pause;
//   - the largest change of colours the fixed game sends;
//   - a burst of commands typed ahead over a slow line: the game's output is read at the rate
//     of a 2400-baud line (240 bytes a second) while the keys of 20 commands are typed at once,
//     and the bytes that reach the terminal from the last key on are counted, with the time to
//     the last of them; in turns with it, the minimal ncurses program shows the screen before
//     the burst and, at a key, the screen after it, read through the same line; the screen
//     the game leaves is then compared, cell by cell as the player sees it, with the one that
//     the same commands leave when every key waits for its screen;
//   - 50,000 characters pasted at a prompt of the real program, and the time until the answer
//     is refused.
//
// The first full frame is complete when the output holds the frame's last text (the first
// question of the game; the title of the baseline) and the terminal then stays quiet for 20 ms
// or closes; its time is that of the last byte before the quiet, counted from the fork.
//
// --zelmo is the program as installed (tools/bench installs the release build into a prefix of
// its own); --game is bench_game, the same game with the benchmark's fixed seed and clock and a
// report of every show and wait, for the figures that need them.
//
//   bench_terminal --zelmo PATH --baseline PATH --game PATH [--runs N] [--idle SECONDS]
//                  [--headless-fixed RATE] [--headless-random RATE] [--per-command]
//                  [--trace FILE] [--smaps]
// --per-command lists the figures of every command; --trace writes what the terminal received
// for each command into FILE, and what the burst and the ncurses program's painting sent.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/script.h"
#include "tests/support/bot.h"
#include "tests/support/terminal_emulator.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kFrameQuiet{20};    // the end of the first frame
constexpr milliseconds kKeyQuiet{5};       // after the game waits for the next key
constexpr milliseconds kRedrawQuiet{200};  // after a full redraw, which the game does not report
constexpr milliseconds kLimit{10000};      // anything slower than this is a failure

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// One child in its own pseudo-terminal, with the pipe of its reports when it sends any.
class Session {
 public:
  // Starts the program in `directory` with the arguments. With withReports, the write end of a
  // pipe is passed as the program's last argument.
  // With trueColour the terminal says that it takes 24-bit colour (COLORTERM=truecolor), so that
  // the game draws the PC's own colours; otherwise it says nothing of it.
  Session(const std::string& program, const std::string& directory, bool withReports,
          const std::vector<std::string>& args = {}, bool trueColour = false) {
    int pipeFds[2] = {-1, -1};
    if (withReports && pipe(pipeFds) != 0) fail("cannot make a pipe");
    const std::string fdText = std::to_string(pipeFds[1]);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    if (withReports) argv.push_back(const_cast<char*>(fdText.c_str()));
    argv.push_back(nullptr);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) fail(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) {
      if (withReports) close(pipeFds[0]);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      // The window's size comes from the terminal alone.
      unsetenv("LINES");
      unsetenv("COLUMNS");
      unsetenv("NO_COLOR");
      if (trueColour) {
        setenv("COLORTERM", "truecolor", 1);
      } else {
        unsetenv("COLORTERM");
      }
      // The player's files (scores, the game in progress) stay in the directory too.
      setenv("XDG_DATA_HOME", (directory + "/data").c_str(), 1);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (withReports) {
      close(pipeFds[1]);
      reports_ = pipeFds[0];
      fcntl(reports_, F_SETFL, fcntl(reports_, F_GETFL) | O_NONBLOCK);
    }
  }

  ~Session() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (reports_ >= 0) close(reports_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return start_; }
  Clock::time_point lastByte() const { return lastByte_; }
  bool ended() const { return ended_; }
  const std::string& output() const { return output_; }
  long bytes() const { return bytes_; }
  long cells() const { return cells_; }
  int waits() const { return waits_; }
  bool atPrompt() const { return atPrompt_; }
  int longPauses() const { return longPauses_; }
  Clock::time_point lastWait() const { return lastWait_; }

  void keepOutput(bool on) { keep_ = on; }

  void type(char key) { type(std::string(1, key)); }
  void type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      fail("cannot type into the terminal");
    }
  }

  // Types as much of the keys as the terminal takes, once it takes any, reading its output
  // meanwhile; the number taken.
  std::size_t typeSome(std::string_view keys) {
    pollfd fds{master_, POLLOUT | POLLIN, 0};
    if (poll(&fds, 1, 100) > 0 && (fds.revents & POLLIN) != 0) readTerminal();
    const ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0 && errno != EAGAIN && errno != EINTR) fail("cannot type into the terminal");
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }

  // Reads at most `most` bytes of what the terminal has, and every report; the number read.
  long trickle(std::size_t most) {
    if (reports_ >= 0) readReports();
    if (ended_ || most == 0) return 0;
    std::string buffer(most, '\0');
    const ssize_t n = read(master_, buffer.data(), most);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    if (n <= 0) {
      ended_ = true;
      return 0;
    }
    bytes_ += n;
    lastByte_ = Clock::now();
    if (keep_) output_.append(buffer, 0, static_cast<std::size_t>(n));
    return n;
  }

  // Waits up to timeout for the terminal or the reports and reads all they have.
  void pump(milliseconds timeout) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {reports_, POLLIN, 0}};
    const int count = reports_ >= 0 ? 2 : 1;
    if (ended_) {
      if (reports_ < 0) return;
      fds[0].fd = -1;
    }
    const int ready = poll(fds, count, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) fail("poll failed");
    if (ready <= 0) return;
    if (!ended_ && fds[0].revents != 0) readTerminal();
    if (count == 2 && fds[1].revents != 0) readReports();
  }

  // Reads until the terminal closes.
  void drainToEnd() {
    const auto deadline = Clock::now() + kLimit;
    while (!ended_) {
      if (Clock::now() > deadline) fail("the program did not end");
      pump(milliseconds(100));
    }
  }

  // Waits for the child's end; returns its peak resident memory in KiB.
  long reap(int* status = nullptr) {
    rusage usage{};
    int how = 0;
    if (wait4(pid_, &how, 0, &usage) != pid_) fail("wait4 failed");
    reaped_ = true;
    if (status != nullptr) *status = how;
    return usage.ru_maxrss;
  }

 private:
  void readTerminal() {
    char buffer[8192];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        bytes_ += n;
        lastByte_ = Clock::now();
        if (keep_) output_.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      ended_ = true;  // EIO: every holder of the terminal's other end has gone
      return;
    }
  }

  void readReports() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(reports_, buffer, sizeof buffer);
      if (n <= 0) break;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      const char kind = pending_[0];
      const long value = std::atol(pending_.c_str() + 2);
      pending_.erase(0, end + 1);
      if (kind == 'S') cells_ += value;
      if (kind == 'W') {
        ++waits_;
        atPrompt_ = value == 1;
        lastWait_ = Clock::now();
      }
      if (kind == 'P' && value >= 500) ++longPauses_;
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  int reports_ = -1;
  bool reaped_ = false;
  bool ended_ = false;
  bool keep_ = false;
  Clock::time_point start_;
  Clock::time_point lastByte_;
  Clock::time_point lastWait_;
  std::string output_;
  std::string pending_;
  long bytes_ = 0;
  long cells_ = 0;
  int waits_ = 0;
  bool atPrompt_ = false;
  int longPauses_ = 0;
};

// --- memory ---

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The peak resident memory of a live child so far, in KiB: VmHWM, of its own program only
// (ru_maxrss would count the pages of this process that the child had before its exec).
long residentPeakKiB(pid_t pid) {
  std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  fail("no VmHWM for process " + std::to_string(pid));
}

// Resident memory by what is mapped, in KiB, largest first: each file by its name, the heap,
// the stack and the anonymous rest.
using MemoryMap = std::vector<std::pair<std::string, long>>;
MemoryMap residentByMapping(pid_t pid) {
  std::istringstream smaps(slurp("/proc/" + std::to_string(pid) + "/smaps"));
  std::vector<std::pair<std::string, long>> sums;
  std::string line, name;
  while (std::getline(smaps, line)) {
    if (line.rfind("Rss:", 0) == 0) {
      const long kib = std::atol(line.c_str() + 4);
      auto at = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == name; });
      if (at == sums.end()) {
        sums.emplace_back(name, kib);
      } else {
        at->second += kib;
      }
      continue;
    }
    // A mapping's first line: address range, permissions, offset, device, inode, name.
    const std::size_t dash = line.find('-');
    if (dash == std::string::npos || dash == 0 || line.find(':') < dash) continue;
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    if (name.empty()) name = "[anonymous]";
    name = name.substr(name.rfind('/') + 1);
  }
  std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return sums;
}

// --- start-up ---

struct Start {
  double frameMs = 0;
  long peakKiB = 0;
  MemoryMap memory;  // with mapping
};

// The first full frame: the marker has arrived and the terminal has been quiet since. Both
// programs then wait for a key, so that their memory is read at the frame; Ctrl-C ends them.
Start measureStart(const std::string& program, const std::string& marker,
                   const std::string& directory, bool mapping) {
  Session s(program, directory, false);
  s.keepOutput(true);
  bool found = false;
  for (;;) {
    const auto now = Clock::now();
    if (now - s.started() > kLimit) fail(program + " showed no full frame");
    if (!found) found = s.output().find(marker) != std::string::npos;
    if (found && (s.ended() || now - s.lastByte() >= kFrameQuiet)) break;
    if (s.ended()) fail(program + " ended before its frame");
    s.pump(found ? std::chrono::duration_cast<milliseconds>(kFrameQuiet - (now - s.lastByte())) +
                       milliseconds(1)
                 : milliseconds(50));
  }
  Start result;
  result.frameMs = msBetween(s.started(), s.lastByte());
  result.peakKiB = residentPeakKiB(s.pid());
  if (mapping) result.memory = residentByMapping(s.pid());
  s.type('\x03');  // Ctrl-C, the break key, ends the game at once
  s.drainToEnd();
  s.reap();
  return result;
}

// --- processor time of a waiting child ---

struct Cpu {
  long ticks = 0;     // utime + stime, in clock ticks
  long long ns = 0;   // time on a processor, from the scheduler's statistics
  long switches = 0;  // context switches, voluntary or not: every wake-up is one
};

Cpu sampleCpu(pid_t pid) {
  Cpu cpu;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = slurp(base + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) fail("cannot read " + base + "/stat");
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) cpu.ticks += std::atol(field.c_str());
  }
  std::istringstream(slurp(base + "/schedstat")) >> cpu.ns;
  std::istringstream status(slurp(base + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
        line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      cpu.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
  }
  return cpu;
}

struct Idle {
  double seconds = 0;
  double cpuMs = 0;    // from the ticks
  double cpuNsMs = 0;  // from the scheduler
  long wakeups = 0;
  long bytes = 0;  // written to the terminal meanwhile
  bool none() const { return cpuMs == 0 && wakeups == 0 && bytes == 0; }
};

// Watches the child for the given time, reading whatever it writes.
Idle watchIdle(Session& s, milliseconds length) {
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  const long bytesBefore = s.bytes();
  const Cpu before = sampleCpu(s.pid());
  const auto from = Clock::now();
  const auto until = from + length;
  while (Clock::now() < until) {
    s.pump(std::chrono::duration_cast<milliseconds>(until - Clock::now()) + milliseconds(1));
  }
  const Cpu after = sampleCpu(s.pid());
  Idle idle;
  idle.seconds = msBetween(from, Clock::now()) / 1000.0;
  idle.cpuMs = static_cast<double>(after.ticks - before.ticks) * 1000.0 /
               static_cast<double>(ticksPerSecond);
  idle.cpuNsMs = static_cast<double>(after.ns - before.ns) / 1e6;
  idle.wakeups = after.switches - before.switches;
  idle.bytes = s.bytes() - bytesBefore;
  return idle;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- the fixed game ---

struct Step {
  std::string keys;
  std::string output;  // what the terminal received, with --trace
  long bytes = 0;
  long cells = 0;
};

struct GameRun {
  std::vector<Step> commands;
  long fullRedrawBytes = 0;
  Idle waiting;
  Idle pause;
};

// Reads until the game waits for a key again (after `waitsBefore` waits) and the terminal has
// been quiet for a moment since.
void untilNextWait(Session& s, int waitsBefore, const std::string& after) {
  const auto deadline = Clock::now() + kLimit;
  for (;;) {
    const auto now = Clock::now();
    if (now > deadline) fail("the game did not wait for a key after \"" + after + "\"");
    if (s.ended()) fail("the game ended after \"" + after + "\"");
    if (s.waits() > waitsBefore) {
      const auto since = std::max(s.lastByte(), s.lastWait());
      if (now - since >= kKeyQuiet) return;
      s.pump(std::chrono::duration_cast<milliseconds>(kKeyQuiet - (now - since)) + milliseconds(1));
    } else {
      s.pump(milliseconds(100));
    }
  }
}

// Types the keys one at a time, each when the game waits for it; returns the bytes written and
// the cells changed from the first key to the wait after the last.
Step playStep(Session& s, const std::string& keys) {
  Step step;
  step.keys = keys;
  const std::size_t from = s.output().size();
  const long bytes = s.bytes();
  const long cells = s.cells();
  for (const char key : keys) {
    const int waits = s.waits();
    s.type(key);
    untilNextWait(s, waits, keys);
  }
  step.bytes = s.bytes() - bytes;
  step.cells = s.cells() - cells;
  step.output = s.output().substr(from);
  return step;
}

// Plays the whole fixed game. With measure, it also has the bridge redrawn in full and watches
// the processor time of a wait for a key and of the pause after self-destruct.
GameRun playFixedGame(const std::string& program, const std::string& directory, bool measure,
                      milliseconds idleLength, bool keepOutput, bool trueColour = false) {
  const bench::Script& script = bench::fixedGame();
  Session s(program, directory, true, {}, trueColour);
  s.keepOutput(keepOutput);
  GameRun run;
  untilNextWait(s, 0, "the start");
  for (const std::string& keys : script.opening) playStep(s, keys);
  if (!s.atPrompt()) fail("the opening keys did not reach the bridge");
  for (const std::string& keys : script.commands) {
    run.commands.push_back(playStep(s, keys));
    if (!s.atPrompt()) {
      fail("out of step: after command " + std::to_string(run.commands.size()) +
           " the bridge does not wait for a command");
    }
  }

  // What a full repaint of the bridge costs: the backend draws everything again after a
  // change of the window's size.
  if (measure) {
    const long bytes = s.bytes();
    kill(s.pid(), SIGWINCH);
    const auto deadline = Clock::now() + kLimit;
    while (s.bytes() == bytes || Clock::now() - s.lastByte() < kRedrawQuiet) {
      if (Clock::now() > deadline) fail("no redraw after a change of size");
      s.pump(milliseconds(20));
    }
    run.fullRedrawBytes = s.bytes() - bytes;
  }

  if (measure) run.waiting = watchIdle(s, idleLength);

  // Self-destruct: the bridge stays a second before the losing page, a pause of the backend.
  if (measure) {
    const int waits = s.waits();
    const int pauses = s.longPauses();
    s.type(script.closing.front().front());
    const auto deadline = Clock::now() + kLimit;
    while (s.longPauses() == pauses) {
      if (Clock::now() > deadline) fail("no pause after self-destruct");
      s.pump(milliseconds(100));
    }
    // The measured stretch leaves the pause's first and last moments out.
    std::this_thread::sleep_for(milliseconds(50));
    run.pause = watchIdle(s, milliseconds(850));
    untilNextWait(s, waits, script.closing.front());
  } else {
    playStep(s, script.closing.front());
  }
  for (std::size_t i = 1; i + 1 < script.closing.size(); ++i) playStep(s, script.closing[i]);
  s.type(script.closing.back().front());
  s.drainToEnd();
  int status = 0;
  s.reap(&status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the fixed game did not end cleanly");
  return run;
}

// --- a burst typed ahead over a slow line ---

constexpr int kBurstCommands = 20;
constexpr long kSlowLineRate = 240;  // bytes a second: a 2400-baud line, ten bits a byte

// The cells a terminal of 80 x 25 shows after the whole output of a session.
testing_support::TerminalEmulator screenAfter(const std::string& output) {
  testing_support::TerminalEmulator terminal(25, 80);
  terminal.feed(output);
  if (!terminal.fault().empty()) fail("the emulated terminal met " + terminal.fault());
  return terminal;
}

struct Burst {
  long bytes = 0;          // from the last key on
  double seconds = 0;      // from the last key to the last byte
  int differentCells = 0;  // against the screen of the same commands typed one at a time
  // The minimal ncurses program painting the same change of screens through the same line:
  // the bytes from its key on, and the seconds to the last of them.
  long paintedBytes = 0;
  double paintedSeconds = 0;
  std::string sent, painted;  // the bytes of the last round, for --trace
};

// Reads the output at the rate of the slow line, a few bytes at a time, until `caughtUp` holds
// and nothing more has come for half a second.
void readSlowly(Session& s, const std::function<bool()>& caughtUp, const std::string& what) {
  const auto deadline = Clock::now() + milliseconds(120000);
  constexpr milliseconds kTick{50};
  auto quietSince = Clock::now();
  for (;;) {
    if (Clock::now() > deadline) fail(what + " did not end");
    if (s.ended()) fail("the program ended during " + what);
    std::this_thread::sleep_for(kTick);
    const long got = s.trickle(static_cast<std::size_t>(kSlowLineRate * kTick.count() / 1000));
    if (got > 0) quietSince = Clock::now();
    if (caughtUp() && Clock::now() - quietSince > milliseconds(500)) return;
  }
}

// The opening, then the first commands of the fixed game: typed at once and read through a
// slow line, or typed one key at a time, each when its screen is there. With the slow line,
// `before` receives the output up to the burst.
std::string playBurst(const std::string& program, const std::string& directory, bool slow,
                      Burst* burst, std::string* before) {
  const bench::Script& script = bench::fixedGame();
  Session s(program, directory, true);
  s.keepOutput(true);
  untilNextWait(s, 0, "the start");
  for (const std::string& keys : script.opening) playStep(s, keys);
  if (!slow) {
    for (int i = 0; i < kBurstCommands; ++i) playStep(s, script.commands[i]);
    return s.output();
  }
  // Everything of the opening has reached the line before the burst begins.
  const auto deadline = Clock::now() + kLimit;
  while (Clock::now() - s.lastByte() < milliseconds(200)) {
    if (Clock::now() > deadline) fail("the opening did not end");
    s.pump(milliseconds(20));
  }
  *before = s.output();
  std::string keys;
  for (int i = 0; i < kBurstCommands; ++i) keys += script.commands[i];
  const int waits = s.waits();
  const long bytesBefore = s.bytes();
  s.type(keys);
  const auto lastKey = Clock::now();
  // The line has caught up when the game waits for the key after the burst and nothing more
  // comes. The wait before the first key was counted already: one wait more for every key.
  readSlowly(
      s,
      [&] { return s.waits() >= waits + static_cast<int>(keys.size()) && s.atPrompt(); },
      "the burst of " + std::to_string(keys.size()) + " keys");
  burst->bytes = s.bytes() - bytesBefore;
  burst->seconds = msBetween(lastKey, s.lastByte()) / 1000.0;
  burst->sent = s.output().substr(before->size());
  return s.output();
}

// The two screens for the ncurses program, in the form bench/baseline.cpp reads.
void writeScreens(const std::string& path, const testing_support::TerminalEmulator& from,
                  const testing_support::TerminalEmulator& to) {
  std::ofstream out(path);
  out << "cursor " << (to.cursorShown() ? 1 : 0) << ' ' << to.row() << ' ' << to.col() << '\n';
  for (const testing_support::TerminalEmulator* screen : {&from, &to}) {
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        wire::Paint p = screen->at(r, c);
        // A blank shows only its background: its foreground and attributes, which the two
        // writers may leave differently, are made the same, so that curses changes only what
        // the player sees.
        if (p.glyph == U' ' && !p.pen.reverse) p.pen = wire::Pen{7, p.pen.bg};
        out << std::hex << static_cast<unsigned long>(p.glyph) << std::dec << ' ' << p.pen.fg
            << ' ' << p.pen.bg << ' ' << p.pen.bold << ' ' << p.pen.blink << ' ' << p.pen.reverse
            << '\n';
      }
    }
  }
  if (!out) fail("cannot write " + path);
}

// The ncurses program shows the screen before the burst, then, at a key, the screen after it,
// read through the slow line like the game's.
void measurePainting(const std::string& baseline, const std::string& directory,
                     const std::string& screens, Burst* burst) {
  Session s(baseline, directory, false, {screens});
  s.keepOutput(true);
  const auto deadline = Clock::now() + kLimit;
  while (s.bytes() == 0 || Clock::now() - s.lastByte() < milliseconds(200)) {
    if (Clock::now() > deadline) fail("the ncurses program showed no first screen");
    if (s.ended()) fail("the ncurses program ended before its first screen");
    s.pump(milliseconds(20));
  }
  const long bytesBefore = s.bytes();
  s.type('x');
  const auto key = Clock::now();
  readSlowly(s, [&] { return s.bytes() > bytesBefore; }, "the ncurses program's screen");
  burst->paintedBytes = s.bytes() - bytesBefore;
  burst->paintedSeconds = msBetween(key, s.lastByte()) / 1000.0;
  burst->painted = s.output().substr(static_cast<std::size_t>(bytesBefore));
  s.type('x');
  s.drainToEnd();
  int status = 0;
  s.reap(&status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the ncurses program failed");
}

constexpr int kBurstRounds = 3;

// The burst and the ncurses program's painting of the same change, in turns, kBurstRounds
// times: the median of each, and the final screen compared with that of the keys typed one
// at a time.
Burst measureBurst(const std::string& program, const std::string& baseline,
                   const std::string& directory) {
  std::vector<double> seconds, painted;
  Burst burst;
  for (int round = 0; round < kBurstRounds; ++round) {
    std::string before;
    const testing_support::TerminalEmulator slow =
        screenAfter(playBurst(program, directory, true, &burst, &before));
    const std::string screens = directory + "/screens";
    writeScreens(screens, screenAfter(before), slow);
    measurePainting(baseline, directory, screens, &burst);
    seconds.push_back(burst.seconds);
    painted.push_back(burst.paintedSeconds);
    if (round > 0) continue;
    const testing_support::TerminalEmulator fast =
        screenAfter(playBurst(program, directory, false, nullptr, nullptr));
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        if (!testing_support::looksAlike(slow.at(r, c), fast.at(r, c))) ++burst.differentCells;
      }
    }
  }
  burst.seconds = median(seconds);
  burst.paintedSeconds = median(painted);
  return burst;
}

// --- a paste into a prompt ---

constexpr std::size_t kPasteLength = 50000;

// Reads until the output from `from` on holds the text (anything, when it is empty) and the
// terminal has been quiet since.
void untilShown(Session& s, std::size_t from, const std::string& text, milliseconds quiet) {
  const auto deadline = Clock::now() + kLimit;
  for (;;) {
    if (Clock::now() > deadline) fail("\"" + text + "\" did not come");
    if (s.ended()) fail("the program ended before \"" + text + "\"");
    const bool there = s.output().size() > from && s.output().find(text, from) != std::string::npos;
    if (there && Clock::now() - s.lastByte() >= quiet) return;
    s.pump(milliseconds(10));
  }
}

// The real program at the course prompt of a level-0 game: 50,000 characters pasted into it,
// then Enter. The seconds from the first character to the arrival of "Redo from start".
double measurePaste(const std::string& program, const std::string& directory) {
  Session s(program, directory, false);
  s.keepOutput(true);
  untilShown(s, 0, "receive instructions", kFrameQuiet);
  // No instructions, no screens, level 0, past the orders page, the warp engines' course.
  for (const char key : std::string("NN0 ")) {
    const std::size_t from = s.output().size();
    s.type(key);
    untilShown(s, from, "", milliseconds(200));
  }
  std::size_t from = s.output().size();
  s.type('0');
  untilShown(s, from, "Enter Course ?", milliseconds(200));
  std::string paste(kPasteLength, 'x');
  paste += '\r';
  from = s.output().size();
  const auto start = Clock::now();
  std::size_t done = 0;
  while (done < paste.size()) {
    if (Clock::now() - start > kLimit) fail("the paste was not taken");
    done += s.typeSome(std::string_view(paste).substr(done));
  }
  const auto deadline = start + kLimit;
  while (s.output().find("Redo from start", from) == std::string::npos) {
    if (Clock::now() > deadline) fail("the pasted answer was not refused");
    if (s.ended()) fail("the program ended after the paste");
    s.pump(milliseconds(1));
  }
  return msBetween(start, s.lastByte()) / 1000.0;
}

// --- a whole game of the program ---

// The bot's won game of the seed typed into the program, a key at a time, each once the
// terminal has been quiet for a moment after the one before (the bot's keys win the same game
// however they are typed). Its peak memory is read at the last question, before the last key
// ends it; in a data directory of its own, as a new player's.
long playWholeGame(const std::string& program, const std::string& directory, std::uint32_t seed,
                   const std::string& keys, MemoryMap* memory = nullptr) {
  std::filesystem::remove_all(directory + "/data");
  Session s(program, directory, false, {"--seed", std::to_string(seed)});
  s.keepOutput(true);
  untilShown(s, 0, "receive instructions", kFrameQuiet);
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    s.type(keys[i]);
    const auto typed = Clock::now();
    const auto deadline = typed + kLimit;
    while (Clock::now() - std::max(typed, s.lastByte()) < kKeyQuiet) {
      if (Clock::now() > deadline) fail("the whole game stopped answering");
      if (s.ended()) fail("the whole game ended before its last key");
      s.pump(kKeyQuiet);
    }
  }
  untilShown(s, 0, "play again", milliseconds(50));
  const long kib = residentPeakKiB(s.pid());
  if (memory != nullptr) *memory = residentByMapping(s.pid());
  s.type(keys.back());
  s.drainToEnd();
  int status = 0;
  s.reap(&status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("the whole game did not end cleanly");
  return kib;
}

// The longest run of colour and attribute changes in a row, in bytes.
long largestColourChange(const std::string& output) {
  long largest = 0;
  long run = 0;
  std::size_t i = 0;
  while (i < output.size()) {
    std::size_t end = i;
    if (output.compare(i, 2, "\x1b(") == 0) {
      end = i + 3;
    } else if (output.compare(i, 2, "\x1b[") == 0) {
      end = i + 2;
      while (end < output.size() && ((output[end] >= '0' && output[end] <= '9') || output[end] == ';')) {
        ++end;
      }
      end = end < output.size() && output[end] == 'm' ? end + 1 : i;
    }
    if (end > i) {
      run += static_cast<long>(end - i);
      largest = std::max(largest, run);
      i = end;
    } else {
      run = 0;
      ++i;
    }
  }
  return largest;
}

// --- figures ---

std::string cpuModel() {
  std::istringstream info(slurp("/proc/cpuinfo"));
  std::string line;
  while (std::getline(info, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "unknown processor";
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

std::string printable(const std::string& keys) {
  std::string out;
  for (const char c : keys) out += c == '\r' ? std::string("<Enter>") : std::string(1, c);
  return out;
}

struct Options {
  std::string zelmo, baseline, game;
  int runs = 21;
  double idleSeconds = 5;
  std::string headlessFixed, headlessRandom;
  bool perCommand = false;
  std::string trace;
  bool smaps = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--zelmo") {
      o.zelmo = value();
    } else if (arg == "--baseline") {
      o.baseline = value();
    } else if (arg == "--game") {
      o.game = value();
    } else if (arg == "--runs") {
      o.runs = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--idle") {
      o.idleSeconds = std::max(0.1, std::atof(value().c_str()));
    } else if (arg == "--headless-fixed") {
      o.headlessFixed = value();
    } else if (arg == "--headless-random") {
      o.headlessRandom = value();
    } else if (arg == "--trace") {
      o.trace = value();
    } else if (arg == "--per-command") {
      o.perCommand = true;
    } else if (arg == "--smaps") {
      o.smaps = true;
    } else {
      fail("unknown argument " + arg);
    }
  }
  if (o.zelmo.empty() || o.baseline.empty() || o.game.empty()) {
    fail(
        "usage: bench_terminal --zelmo PATH --baseline PATH --game PATH [--runs N] "
        "[--idle SECONDS] [--headless-fixed RATE] [--headless-random RATE] [--per-command] "
        "[--trace FILE] [--smaps]");
  }
  for (std::string* path : {&o.zelmo, &o.baseline, &o.game}) {
    *path = std::filesystem::absolute(*path).string();
  }
  return o;
}

int run(const Options& o) {
  // Both programs start in an empty directory of their own, so nothing of the game's files is
  // read or left behind.
  char pattern[] = "/tmp/zelmo-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail("cannot make a temporary directory");
  const std::string directory = pattern;
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{directory};

  std::vector<double> zelmoMs, baselineMs, zelmoKiB, baselineKiB;
  MemoryMap zelmoMemory, baselineMemory;
  for (int i = 0; i < o.runs; ++i) {
    const bool mapping = o.smaps && i == o.runs / 2;
    const Start z = measureStart(o.zelmo, "receive instructions", directory, mapping);
    const Start b = measureStart(o.baseline, "Baseline: one full", directory, mapping);
    zelmoMs.push_back(z.frameMs);
    baselineMs.push_back(b.frameMs);
    zelmoKiB.push_back(static_cast<double>(z.peakKiB));
    baselineKiB.push_back(static_cast<double>(b.peakKiB));
    if (mapping) {
      zelmoMemory = z.memory;
      baselineMemory = b.memory;
    }
  }
  // The program's peak memory over a whole game varies by a few pages from run to run: the
  // median of three.
  const testing_support::BotResult& won = testing_support::wonSitting();
  if (!won.won) fail("the bot did not win the game of seed " + std::to_string(testing_support::kWonSeed));
  std::vector<double> wholeKiB;
  MemoryMap wholeMemory;
  for (int i = 0; i < 3; ++i) {
    wholeKiB.push_back(static_cast<double>(playWholeGame(
        o.zelmo, directory, testing_support::kWonSeed, won.keys,
        o.smaps && i == 1 ? &wholeMemory : nullptr)));
  }
  const GameRun game =
      playFixedGame(o.game, directory, true, milliseconds(static_cast<long>(o.idleSeconds * 1000)),
                    true);
  for (int i = 0; i < 2; ++i) {
    const GameRun again = playFixedGame(o.game, directory, false, milliseconds(0), false);
    for (std::size_t k = 0; k < game.commands.size(); ++k) {
      if (again.commands[k].bytes != game.commands[k].bytes) {
        fail("command " + std::to_string(k + 1) +
             " sent a different number of bytes in another run");
      }
    }
  }

  long bytes = 0, cells = 0, colourChange = 0;
  for (const Step& step : game.commands) {
    bytes += step.bytes;
    cells += step.cells;
    colourChange = std::max(colourChange, largestColourChange(step.output));
  }
  // The same game where the terminal takes 24-bit colour: every colour is the PC's own, in the
  // longer form of its rendition.
  const GameRun pcGame = playFixedGame(o.game, directory, true, milliseconds(100), true, true);
  long pcBytes = 0, pcCells = 0, pcColourChange = 0;
  for (const Step& step : pcGame.commands) {
    pcBytes += step.bytes;
    pcCells += step.cells;
    pcColourChange = std::max(pcColourChange, largestColourChange(step.output));
  }
  if (pcCells != cells) fail("the game in the PC's own colours changed other cells");
  const Burst burst = measureBurst(o.game, o.baseline, directory);
  if (!o.trace.empty()) {
    std::ofstream trace(o.trace, std::ios::binary);
    for (std::size_t i = 0; i < game.commands.size(); ++i) {
      trace << "\n=== command " << i + 1 << ": " << printable(game.commands[i].keys) << " ===\n"
            << game.commands[i].output;
    }
    trace << "\n=== 20 commands typed ahead: from the last key on ===\n" << burst.sent
          << "\n=== the same change painted by the ncurses program ===\n" << burst.painted;
  }
  const double pasteSeconds = measurePaste(o.zelmo, directory);
  const double n = static_cast<double>(game.commands.size());
  const double perCell = cells > 0 ? static_cast<double>(bytes) / static_cast<double>(cells) : 0;
  const double cellsPerCommand = static_cast<double>(cells) / n;
  const double redrawPerCell = static_cast<double>(game.fullRedrawBytes) / cellsPerCommand;
  const double pcPerCell =
      pcCells > 0 ? static_cast<double>(pcBytes) / static_cast<double>(pcCells) : 0;
  const double pcRedrawPerCell = static_cast<double>(pcGame.fullRedrawBytes) / cellsPerCommand;

  const double zMs = median(zelmoMs), bMs = median(baselineMs);
  const double zKiB = median(zelmoKiB), bKiB = median(baselineKiB);
  const double gKiB = median(wholeKiB);

  std::printf(
      "zelmo benchmarks: %s, %ld processors; pseudo-terminal 80 x 25, "
      "TERM=xterm-256color, LC_ALL=C.UTF-8\nzelmo: %s\n\n",
      cpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), o.zelmo.c_str());
  std::printf("%-42s %12s %12s   %-22s %s\n", "", "zelmo", "baseline", "target", "result");
  char a[64], b[64], t[64];
  std::snprintf(a, sizeof a, "%.2f ms", zMs);
  std::snprintf(b, sizeof b, "%.2f ms", bMs);
  std::snprintf(t, sizeof t, "%s (%.2f x)", verdict(zMs <= 1.2 * bMs), zMs / bMs);
  std::printf("%-42s %12s %12s   %-22s %s\n", "start-up to first full frame, median", a, b,
              "<= 1.2 x baseline", t);
  std::snprintf(a, sizeof a, "%.2f-%.2f", *std::min_element(zelmoMs.begin(), zelmoMs.end()),
                *std::max_element(zelmoMs.begin(), zelmoMs.end()));
  std::snprintf(b, sizeof b, "%.2f-%.2f", *std::min_element(baselineMs.begin(), baselineMs.end()),
                *std::max_element(baselineMs.begin(), baselineMs.end()));
  std::snprintf(t, sizeof t, "  fastest-slowest of %d runs", o.runs);
  std::printf("%-42s %12s %12s\n", t, a, b);
  std::snprintf(a, sizeof a, "%.0f KiB", zKiB);
  std::snprintf(b, sizeof b, "%.0f KiB", bKiB);
  std::snprintf(t, sizeof t, "%s (%.2f x)", verdict(zKiB <= 1.3 * bKiB), zKiB / bKiB);
  std::printf("%-42s %12s %12s   %-22s %s\n", "peak memory at the first frame, median", a, b,
              "<= 1.3 x baseline", t);
  std::snprintf(a, sizeof a, "%.0f KiB", gKiB);
  std::snprintf(t, sizeof t, "%s (%.2f x)", verdict(gKiB <= 1.3 * bKiB), gKiB / bKiB);
  std::printf("%-42s %12s %12s   %-22s %s\n", "peak memory over a whole game, median", a, "",
              "<= 1.3 x baseline", t);
  std::snprintf(t, sizeof t, "  the bot's won game of seed %u, %zu keys",
                testing_support::kWonSeed, won.keys.size());
  std::printf("%s\n", t);
  std::snprintf(a, sizeof a, "%.2f", perCell);
  std::printf("%-42s %12s %12s   %-22s %s\n", "bytes written per changed cell", a, "",
              "<= 2.8 on average", verdict(perCell <= 2.8));
  std::snprintf(a, sizeof a, "%.0f / %.0f", static_cast<double>(bytes) / n, cellsPerCommand);
  std::snprintf(t, sizeof t, "  per command (%d): bytes / cells", static_cast<int>(n));
  std::printf("%-42s %12s\n", t, a);
  std::snprintf(a, sizeof a, "%ld bytes", game.fullRedrawBytes);
  std::snprintf(t, sizeof t, "= %.0f per changed cell (%.0f x)", redrawPerCell,
                perCell > 0 ? redrawPerCell / perCell : 0);
  std::printf("%-42s %12s   %s\n", "  a full redraw of the bridge instead", a, t);
  std::snprintf(a, sizeof a, "%.2f", pcPerCell);
  std::snprintf(t, sizeof t, "%.2f x the terminal's colours", perCell > 0 ? pcPerCell / perCell : 0);
  std::printf("%-42s %12s %12s   %s\n", "  in the PC's own colours (24-bit)", a, "", t);
  std::snprintf(a, sizeof a, "%.0f / %.0f", static_cast<double>(pcBytes) / n, cellsPerCommand);
  std::printf("%-42s %12s\n", "    per command: bytes / cells", a);
  std::snprintf(a, sizeof a, "%ld bytes", pcGame.fullRedrawBytes);
  std::snprintf(t, sizeof t, "= %.0f per changed cell (%.0f x)", pcRedrawPerCell,
                pcPerCell > 0 ? pcRedrawPerCell / pcPerCell : 0);
  std::printf("%-42s %12s   %s\n", "    a full redraw of the bridge instead", a, t);
  std::snprintf(a, sizeof a, "%ld bytes", colourChange);
  std::printf("%-42s %12s %12s   %-22s %s\n", "largest change of colours", a, "", "<= 14 bytes",
              verdict(colourChange <= 14));
  std::snprintf(a, sizeof a, "%ld bytes", pcColourChange);
  std::printf("%-42s %12s\n", "  in the PC's own colours (24-bit)", a);
  std::snprintf(a, sizeof a, "%ld bytes", burst.bytes);
  std::snprintf(b, sizeof b, "%ld bytes", burst.paintedBytes);
  std::snprintf(t, sizeof t, "<= %ld (a full redraw)", game.fullRedrawBytes);
  std::printf("%-42s %12s %12s   %-22s %s\n", "20 commands typed ahead at 2400 baud", a, b, t,
              verdict(burst.bytes <= game.fullRedrawBytes && burst.differentCells == 0));
  std::snprintf(a, sizeof a, "%.2f s", burst.seconds);
  std::snprintf(b, sizeof b, "%.2f s", burst.paintedSeconds);
  std::snprintf(t, sizeof t, "%s (%.2f x)", verdict(burst.seconds <= burst.paintedSeconds),
                burst.paintedSeconds > 0 ? burst.seconds / burst.paintedSeconds : 0);
  std::printf("%-42s %12s %12s   %-22s %s\n", "  the screen current after the last key", a, b,
              "<= baseline", t);
  std::snprintf(t, sizeof t, "%d cells differ from the screen", burst.differentCells);
  std::printf("%-42s %12s %12s   %s\n", "", "", "", t);
  std::printf("%-42s %12s %12s   %s\n", "", "", "", "of the same keys typed one at a time");
  std::snprintf(a, sizeof a, "%.2f s", pasteSeconds);
  std::printf("%-42s %12s %12s   %-22s %s\n", "50,000 characters pasted at a prompt", a, "",
              "<= 0.5 s", verdict(pasteSeconds <= 0.5));
  std::snprintf(a, sizeof a, "%.0f ms", game.waiting.cpuMs);
  std::snprintf(t, sizeof t, "  (%.3f ms, %ld wake-ups, %ld bytes)", game.waiting.cpuNsMs,
                game.waiting.wakeups, game.waiting.bytes);
  char label[64];
  std::snprintf(label, sizeof label, "CPU waiting for a key (%.1f s)", game.waiting.seconds);
  std::printf("%-42s %12s %12s   %-22s %s%s\n", label, a, "", "none", verdict(game.waiting.none()),
              t);
  std::snprintf(a, sizeof a, "%.0f ms", game.pause.cpuMs);
  std::snprintf(t, sizeof t, "  (%.3f ms, %ld wake-ups, %ld bytes)", game.pause.cpuNsMs,
                game.pause.wakeups, game.pause.bytes);
  std::snprintf(label, sizeof label, "CPU in a pause (%.2f s of the 1 s pause)",
                game.pause.seconds);
  std::printf("%-42s %12s %12s   %-22s %s%s\n", label, a, "", "none", verdict(game.pause.none()),
              t);
  if (!o.headlessFixed.empty() || !o.headlessRandom.empty()) {
    std::printf("%-42s %12s   %s\n", "headless play, commands per second", o.headlessFixed.c_str(),
                "the fixed game (Google Benchmark bench_play)");
    if (!o.headlessRandom.empty()) {
      std::printf("%-42s %12s   %s\n", "", o.headlessRandom.c_str(),
                  "the random player, invariants checked");
    }
  }
  if (o.smaps) {
    std::printf("\nresident at the first frame (KiB, /proc/PID/smaps), run %d of %d\n",
                o.runs / 2 + 1, o.runs);
    for (const auto* map : {&zelmoMemory, &baselineMemory, &wholeMemory}) {
      std::printf("%s\n", map == &zelmoMemory     ? "zelmo"
                          : map == &baselineMemory ? "baseline"
                                                   : "zelmo at the end of the whole game (the second)");
      for (const auto& [name, kib] : *map) {
        if (kib > 0) std::printf("  %8ld  %s\n", kib, name.c_str());
      }
    }
  }
  if (o.perCommand) {
    std::printf("\n%4s  %-22s %8s %8s %10s\n", "#", "keys", "bytes", "cells", "bytes/cell");
    for (std::size_t i = 0; i < game.commands.size(); ++i) {
      const Step& step = game.commands[i];
      std::printf(
          "%4zu  %-22s %8ld %8ld %10.2f\n", i + 1, printable(step.keys).c_str(), step.bytes,
          step.cells,
          step.cells > 0 ? static_cast<double>(step.bytes) / static_cast<double>(step.cells) : 0.0);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(parse(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_terminal: %s\n", e.what());
    return 1;
  }
}
