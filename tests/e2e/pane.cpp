// The tmux pane, the capture parser and the process helpers of the end-to-end tests.
#include "tests/e2e/pane.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs the game in a private tmux server and looks at it from outside, through tmux commands,
// /proc and small files in the pane's directory. The tmux calls go through run(), which spawns a
// program with a controlled environment and gathers both its output streams. A Pane writes run.sh,
// starts it in a detached session, and the script leaves the files before, after and status for
// the Pane to read back. Screen checks poll: capture() fetches the escaped text, Capture turns it
// into a grid of cells, and the condition is tried until a deadline. The Pane's destructor kills
// the processes before the server, and removes the directory last.
extern char** environ;

namespace e2e {

namespace {

// --- running programs ---

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with LC_ALL=C.UTF-8 and the changes: NAME=value replaces a variable,
// NAME alone removes it.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = nameOf(entry);
    // A tmux of the surrounding session must not be talked to by mistake.
    if (name == "TMUX" || name == "TMUX_PANE" || name == "LC_ALL") continue;
    bool changed = false;
    // Only names are compared, so both "TERM=xterm" and a bare "TERM" drop the inherited TERM
    // here; the first is added again below, the second stays out.
    for (const std::string& c : changes) changed = changed || nameOf(c) == name;
    if (!changed) env.push_back(entry);
  }
  env.push_back("LC_ALL=C.UTF-8");
  for (const std::string& c : changes) {
    if (c.find('=') != std::string::npos) env.push_back(c);
  }
  return env;
}

// The result points into the given strings and ends with the null that exec-style arrays need. The
// strings must outlive it and stay unmodified while it is in use.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137. A raw
// status that is neither gives -1.
int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Runs a program to its end, collecting what it writes.
Result run(std::vector<std::string> argv, int stdinFd, const RunIn& in = {}) {
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the pipe ends themselves out of the child; the dup2 copies made below as 1 and
  // 2 do not carry the flag and survive the exec.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!in.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, in.dir.c_str());
  std::vector<std::string> env = environmentWith(in.env);
  std::vector<char*> args = pointers(argv);
  std::vector<char*> envp = pointers(env);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write ends, or the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  Result result;
  // A program that could not be started leaves the default status of -1, which available() counts
  // as tmux missing.
  if (failed != 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  // Both pipes are drained together, because a child that fills one while the parent waits on the
  // other would block. Ten seconds without output from either ends the collecting; waitpid below
  // still waits for the child to end.
  while (open > 0) {
    if (poll(fds, 2, 10000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        // End of file or a read error finishes this stream. poll ignores an entry whose descriptor
        // is -1, so the other stream can go on alone.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = statusOf(raw);
  return result;
}

// Makes one shell word of the string. Inside single quotes only the quote itself is special, so it
// closes, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A file that does not exist reads as an empty string, which waitForExit relies on while it polls.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- processes ---

struct ProcessInfo {
  int pid = 0;
  int ppid = 0;
  char state = '?';
  std::string comm;
  std::vector<std::string> rest;  // the fields after the state
};

// Reads one line of /proc/<pid>/stat; nothing comes back when the process has gone.
std::optional<ProcessInfo> processInfo(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const std::size_t open = line.find('(');
  // The command name may itself hold spaces and parentheses, so it runs to the last ')'. For "42
  // (a) b) S 1" the name is "a) b", and the fields after it begin two characters past that
  // parenthesis.
  const std::size_t close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  info.comm = line.substr(open + 1, close - open - 1);
  std::istringstream fields(line.substr(close + 2));
  std::string state;
  fields >> state;
  info.state = state.empty() ? '?' : state[0];
  for (std::string f; fields >> f;) info.rest.push_back(f);
  if (!info.rest.empty()) info.ppid = std::atoi(info.rest[0].c_str());
  return info;
}

std::vector<ProcessInfo> allProcesses() {
  std::vector<ProcessInfo> result;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return result;
  while (dirent* entry = readdir(proc)) {
    // Entries of /proc that are not processes have names that atoi turns into 0. A process that
    // ends between the listing and the read is left out.
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    if (auto info = processInfo(pid)) result.push_back(*info);
  }
  closedir(proc);
  return result;
}

// Finds children, grandchildren and so on from a single snapshot of /proc, without the root
// itself. A process whose parent has died has been given another parent and is no longer found
// under the root.
std::vector<ProcessInfo> descendants(int root) {
  const std::vector<ProcessInfo> all = allProcesses();
  std::vector<ProcessInfo> found;
  std::vector<int> frontier{root};
  while (!frontier.empty()) {
    const int parent = frontier.back();
    frontier.pop_back();
    for (const ProcessInfo& p : all) {
      if (p.ppid == parent) {
        found.push_back(p);
        frontier.push_back(p.pid);
      }
    }
  }
  return found;
}

}  // namespace

// --- capture ---

Capture::Capture(std::string_view escaped, int rows, int cols)
    : raw_(escaped),
      rows_(rows),
      cols_(cols),
      cells_(static_cast<std::size_t>(rows), std::vector<Look>(static_cast<std::size_t>(cols))) {
  // The pen holds the current colours and attributes. It carries over from cell to cell and across
  // line ends until a later SGR sequence changes it.
  Look pen;
  int row = 0;
  int col = 0;
  std::size_t i = 0;
  auto applySgr = [&](const std::string& params) {
    std::vector<int> codes;
    std::string part;
    std::istringstream in(params);
    while (std::getline(in, part, ';')) codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    // A sequence without parameters, ESC[m, means the same as ESC[0m: reset everything.
    if (codes.empty()) codes.push_back(0);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      const int c = codes[k];
      if (c == 0) {
        pen = Look{};
      } else if (c == 1) {
        pen.bold = true;
      } else if (c == 22) {
        pen.bold = false;
      } else if (c == 5) {
        pen.blink = true;
      } else if (c == 25) {
        pen.blink = false;
      } else if (c == 7) {
        pen.reverse = true;
      } else if (c == 27) {
        pen.reverse = false;
      } else if (c >= 30 && c <= 37) {
        pen.fg = c - 30;
      } else if (c >= 90 && c <= 97) {
        // The bright forms follow the normal eight: 90 gives 8 and 97 gives 15.
        pen.fg = c - 90 + 8;
      } else if (c == 39) {
        pen.fg = -1;
      } else if (c >= 40 && c <= 47) {
        pen.bg = c - 40;
      } else if (c >= 100 && c <= 107) {
        pen.bg = c - 100 + 8;
      } else if (c == 49) {
        pen.bg = -1;
      } else if ((c == 38 || c == 48) && k + 1 < codes.size()) {
        // The value -2 matches neither the default (-1) nor a real colour, so a comparison with
        // either fails.
        int value = -2;  // a colour of a form not read here
        if (codes[k + 1] == 5 && k + 2 < codes.size()) {
          // 38;5;208 sets the foreground to 208. k moves past the two operands, which would
          // otherwise be taken for codes of their own: that 5 would switch blinking on.
          value = codes[k + 2];
          k += 2;
        } else if (codes[k + 1] == 2 && k + 4 < codes.size()) {
          // 38;2;255;128;0 gives 0x1FF8000: the kSgrDirect bit above the 24 bits of 0xFF8000. That
          // bit keeps a dark direct colour such as 0x000004 apart from palette colour 4.
          value = kSgrDirect | codes[k + 2] << 16 | codes[k + 3] << 8 | codes[k + 4];
          k += 4;
        }
        (c == 38 ? pen.fg : pen.bg) = value;
      }
    }
  };
  while (i < escaped.size()) {
    const unsigned char b = static_cast<unsigned char>(escaped[i]);
    if (b == 0x1B && i + 1 < escaped.size() && escaped[i + 1] == '[') {
      // The sequence runs to its final byte, between 0x40 and 0x7E. Only those ending in 'm'
      // change the pen; the others are skipped and take no cell.
      std::size_t end = i + 2;
      while (end < escaped.size() && !(escaped[end] >= 0x40 && escaped[end] <= 0x7E)) ++end;
      if (end < escaped.size() && escaped[end] == 'm') {
        applySgr(std::string(escaped.substr(i + 2, end - i - 2)));
      }
      i = end + 1;
      continue;
    }
    if (b == '\n') {
      ++row;
      col = 0;
      ++i;
      continue;
    }
    // The first byte of a UTF-8 character tells its length, so that a character of several bytes
    // fills a single cell: 0xC3 begins two bytes, 0xE2 three.
    std::size_t length = 1;
    if (b >= 0xF0) {
      length = 4;
    } else if (b >= 0xE0) {
      length = 3;
    } else if (b >= 0xC0) {
      length = 2;
    }
    // Characters outside the grid are dropped, while the column still advances. Cells that no
    // character reaches keep the default Look, a blank in default colours.
    if (row < rows_ && col < cols_) {
      Look look = pen;
      look.glyph = std::string(escaped.substr(i, length));
      cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = look;
    }
    ++col;
    i += length;
  }
}

// Callers count from 1 and the grid from 0. row() and text() read through here, so a stretch that
// runs past the right edge throws instead of coming back short.
const Look& Capture::cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) throw std::out_of_range("no such cell");
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
}

std::string Capture::row(int r) const {
  std::string text;
  for (int c = 1; c <= cols_; ++c) text += cell(r, c).glyph;
  return text;
}

std::string Capture::text(int r, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length; ++c) text += cell(r, c).glyph;
  return text;
}

// The newline after each row keeps contains() from matching across two rows, unless the text
// sought has a newline itself.
std::string Capture::text() const {
  std::string text;
  for (int r = 1; r <= rows_; ++r) text += row(r) + "\n";
  return text;
}

// --- the pane ---

bool Pane::available() {
  // The static makes tmux -V run once per test process; later calls reuse the answer.
  static const bool found = run({"tmux", "-V"}, STDIN_FILENO).status == 0;
  return found;
}

Pane::Pane(const Start& start) {
  char pattern[] = "/tmp/zelmo-e2e-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  // The server's socket lives in the pane's own directory and goes with it.
  socket_ = (dir_ / "tmux.socket").string();

  if (start.helpFile) std::filesystem::copy_file(sourceDir() / "ZELMO.HLP", dir_ / "ZELMO.HLP");

  // The game runs under a small script that notes the terminal's settings before and after,
  // and the exit status, then keeps the pane open so that the last page can be read.
  std::ostringstream script;
  script << "export LC_ALL=C.UTF-8\n"
            "export XDG_DATA_HOME=" << quoted((dir_ / "data").string()) << "\n"
            "export XDG_DATA_DIRS=" << quoted((dir_ / "system").string()) << "\n"
            "unset ZELMO_DIR\n"
            // The terminal's colours are tmux's, whatever terminal the tests run in.
            "unset COLORTERM\n";
  // These lines come after the defaults above, so an entry in start.env can override XDG_DATA_HOME
  // or set COLORTERM again. Values are quoted, but names go into the script as they are.
  for (const std::string& e : start.env) {
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos) {
      script << "unset " << e << "\n";
    } else {
      script << "export " << e.substr(0, eq) << "=" << quoted(e.substr(eq + 1)) << "\n";
    }
  }
  // An ignored signal stays ignored across exec, so the game inherits this from the script.
  if (start.ignoreHangUp) script << "trap '' HUP\n";
  // The game starts once the copy of its output is in place.
  const char* kOutputReady = "zelmo-output";
  if (!start.output.empty()) {
    script << "tmux -S " << quoted(socket_) << " -f /dev/null wait-for " << kOutputReady << "\n";
  }
  // "$@" is the game with its arguments, and $? must be saved before stty replaces it. The file
  // status is written after the file after, so once waitForExit() has an answer, settingsAfter()
  // is ready to read.
  script << "stty -g > before\n"
            "\"$@\"\n"
            "s=$?\n"
            "stty -g > after 2>/dev/null\n"
            "echo $s > status\n"
            "exec sleep 300\n";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before tmux starts it.
  std::ofstream(dir_ / "run.sh") << script.str();

  std::vector<std::string> command{"sh", "./run.sh",
                                   start.program.empty() ? zelmoPath() : start.program};
  command.insert(command.end(), start.args.begin(), start.args.end());
  std::vector<std::string> args{"new-session", "-d",
                                "-s",          "zelmo",
                                "-x",          std::to_string(start.cols),
                                "-y",          std::to_string(start.rows),
                                "-c",          dir_.string()};
  if (start.jobControl) {
    args.insert(args.end(),
                {"env", "PS1=$ ", "HISTFILE=/dev/null", "bash", "--norc", "--noprofile", "-i"});
  } else {
    args.insert(args.end(), command.begin(), command.end());
  }
  tmux(args);
  // With no answer from tmux this becomes 0, which the destructor takes as nothing to kill.
  panePid_ = std::atoi(format("#{pane_pid}").c_str());
  if (!start.output.empty()) {
    // Recording has to be on before the signal releases the script, or the game's first bytes
    // could be missed. tmux remembers a signal sent before anyone waits, so the script may also
    // reach its wait-for late.
    recordOutput(start.output);
    tmux({"wait-for", "-S", kOutputReady});
  }
  if (start.jobControl) {
    // The prompt shows that bash is ready to take the line. PS1 is set above to exactly this text,
    // and --norc keeps start-up files from changing it.
    waitForText("$ ");
    std::string line;
    for (const std::string& word : command) line += quoted(word) + " ";
    type(line);
    press("Enter");
  }
}

Pane::~Pane() {
  // The check matters because kill with pid 0 would signal the test's own process group.
  if (panePid_ > 0) {
    // Descendants go first: with the pane's process dead they would get another parent, and
    // descendants() could not find them.
    for (const ProcessInfo& p : descendants(panePid_)) kill(p.pid, SIGKILL);
    kill(panePid_, SIGKILL);
  }
  tmux({"kill-server"});
  // Taking an error code keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string Pane::tmuxOutput(std::vector<std::string> args) const {
  // Each call names the pane's own socket, and -f /dev/null keeps the user's tmux configuration
  // from changing how the pane behaves.
  std::vector<std::string> argv{"tmux", "-S", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  // tmux gets an empty standard input. The matching close is written with :: because Pane::close
  // would otherwise be picked inside this class.
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const Result result = run(argv, devNull);
  ::close(devNull);
  return result.out;
}

std::vector<std::string> Pane::tmux(std::vector<std::string> args) const {
  std::vector<std::string> lines;
  std::istringstream in(tmuxOutput(std::move(args)));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// With -l the text is sent letter by letter, so "Enter" types five letters; press() leaves the
// flag out to have it looked up as a key name.
void Pane::type(std::string_view text) const {
  tmux({"send-keys", "-t", "zelmo", "-l", std::string(text)});
}

void Pane::press(std::string_view key) const {
  tmux({"send-keys", "-t", "zelmo", std::string(key)});
}

void Pane::resize(int cols, int rows) const {
  tmux({"resize-window", "-t", "zelmo", "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void Pane::paste(std::string_view text) const {
  const std::filesystem::path file = dir_ / "pasted";
  // The file is closed, and so fully written, before tmux loads it. The buffer is deleted after
  // pasting through -d, and tmux sends each line feed as a carriage return.
  std::ofstream(file, std::ios::binary) << text;
  tmux({"load-buffer", "-b", "pasted", file.string()});
  tmux({"paste-buffer", "-d", "-b", "pasted", "-t", "zelmo"});
}

// A pane has one such pipe at a time, so a second call ends the first recording. The path is
// quoted because tmux hands the command to a shell.
void Pane::recordOutput(const std::filesystem::path& file) const {
  tmux({"pipe-pane", "-O", "-t", "zelmo", "cat >> " + quoted(file.string())});
}

void Pane::close() const { tmux({"kill-pane", "-t", "zelmo"}); }

// Gives the first line of the answer only, and an empty string when tmux prints nothing.
std::string Pane::format(std::string_view fmt) const {
  const std::vector<std::string> lines =
      tmux({"display-message", "-p", "-t", "zelmo", std::string(fmt)});
  return lines.empty() ? std::string() : lines.front();
}

Capture Pane::capture() const {
  const std::string size = format("#{pane_height} #{pane_width}");
  int rows = 0;
  int cols = 0;
  std::istringstream(size) >> rows >> cols;
  // -e keeps the colour sequences and -N the trailing blanks. The raw output is used, not the
  // split lines, because Capture does its own splitting and compares by the raw text. Without a
  // size from tmux, rows and columns are 0 and the capture has no cells.
  const std::string text = tmuxOutput({"capture-pane", "-p", "-e", "-N", "-t", "zelmo"});
  return Capture(text, rows, cols);
}

bool Pane::waitUntil(const std::function<bool(const Capture&)>& condition, Millis timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition is tried before the clock is looked at, so even a timeout of zero gets one
    // try. It sees a fresh capture each time and can be called often, so it should not depend on
    // how many calls it gets.
    if (condition(capture())) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
}

bool Pane::waitForText(std::string_view text, Millis timeout) const {
  return waitUntil([&](const Capture& c) { return c.contains(text); }, timeout);
}

bool Pane::waitForFormat(std::string_view fmt, std::string_view value, Millis timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (format(fmt) == value) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
}

int Pane::gamePid(Millis timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const ProcessInfo& p : descendants(panePid_)) {
      // The match is on the name the kernel keeps, which comes from the executable's file name; a
      // Start::program with another file name is not found. A zombie does not count as running.
      if (p.comm == "zelmo" && p.state != 'Z') return p.pid;
    }
    if (std::chrono::steady_clock::now() > deadline) return 0;
    std::this_thread::sleep_for(25ms);
  }
}

std::optional<int> Pane::waitForExit(Millis timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string status = readFile(dir_ / "status");
    // The shell creates the file before echo fills it, so the closing newline is the sign of a
    // complete number: "139\n" gives 139, which is 128 plus signal 11.
    if (!status.empty() && status.back() == '\n') return std::atoi(status.c_str());
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(25ms);
  }
}

std::string Pane::settingsBefore() const { return readFile(dir_ / "before"); }
std::string Pane::settingsAfter() const { return readFile(dir_ / "after"); }

// --- processes ---

std::optional<long long> cpuTicks(int pid) {
  const std::optional<ProcessInfo> info = processInfo(pid);
  // After the state: ppid pgrp session tty_nr tpgid flags minflt cminflt majflt cmajflt utime
  // stime.
  if (!info || info->rest.size() < 12) return std::nullopt;
  return std::atoll(info->rest[10].c_str()) + std::atoll(info->rest[11].c_str());
}

// Blocks the caller for the whole watch, which must be longer than zero. At 100 ticks a second, 50
// ticks used over 2 seconds give 50 / (2 * 100) = 0.25. A process with several busy threads can
// exceed 1.
std::optional<double> coreShareOver(int pid, std::chrono::seconds watch) {
  const std::optional<long long> before = cpuTicks(pid);
  std::this_thread::sleep_for(watch);
  const std::optional<long long> after = cpuTicks(pid);
  if (!before || !after) return std::nullopt;
  return static_cast<double>(*after - *before) /
         (static_cast<double>(watch.count()) * static_cast<double>(sysconf(_SC_CLK_TCK)));
}

bool gone(int pid) {
  const std::optional<ProcessInfo> info = processInfo(pid);
  return !info || info->state == 'Z' || info->state == 'X';
}

bool stopped(int pid) {
  const std::optional<ProcessInfo> info = processInfo(pid);
  // 'T' is a stop by a signal, as from Ctrl-Z; a process held by a tracer shows 't' and does not
  // count.
  return info && info->state == 'T';
}

bool waitGone(int pid, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(25ms);
  }
  return true;
}

Result runShell(const std::string& script) {
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  Result result = run({"sh", "-c", script}, in);
  close(in);
  return result;
}

Result runZelmo(const std::vector<std::string>& args, const std::string& stdinPath,
                const RunIn& where) {
  std::vector<std::string> argv{where.program.empty() ? zelmoPath() : where.program};
  argv.insert(argv.end(), args.begin(), args.end());
  // The path is opened for reading and writing and is not created, so it must already exist and
  // permit both.
  const int in = open(stdinPath.c_str(), O_RDWR | O_CLOEXEC);
  Result result = run(argv, in, where);
  close(in);
  return result;
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/zelmo-scratch-XXXXXX";
  // A failure leaves path empty instead of throwing, so a test has to check it before use. The
  // destructor then removes nothing.
  if (mkdtemp(pattern) != nullptr) path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

std::string terminfoWithoutBlink(const std::filesystem::path& dir) {
  // The quoted directory and the plain file name after it join into one shell word:
  // '/tmp/x'/noblink.src.
  const std::string d = quoted(dir.string());
  const std::string source = d + "/noblink.src";
  // The first sed expression cuts the blink entry up to its comma, the second replaces the leading
  // name by which the entry is looked up. tic -o puts the compiled entry under the given
  // directory.
  const Result r = runShell(
      "infocmp -x tmux-256color | sed -e 's/blink=[^,]*, *//' "
      "-e 's/^tmux-256color|/zelmo-noblink|/' > " +
      source + " && tic -x -o " + d + " " + source);
  return r.status == 0 ? dir.string() : "";
}

std::string terminfoWith(const std::filesystem::path& dir, const std::string& name,
                         const std::string& capability) {
  const std::string d = quoted(dir.string());
  const std::string source = d + "/" + name + ".src";
  // The capability is added as a last line, indented by a tab because terminfo continues an entry
  // on indented lines. It reaches printf as an argument, so a % in it is kept. The name goes
  // unquoted into the sed expression and the file name, so it must be plain, without slashes or
  // shell characters.
  const Result r = runShell("{ infocmp -x tmux-256color | sed -e 's/^tmux-256color|/" + name +
                            "|/'; printf '\\t%s,\\n' " + quoted(capability) + "; } > " + source +
                            " && tic -x -o " + d + " " + source);
  return r.status == 0 ? dir.string() : "";
}

std::string zelmoPath() { return ZELMO_BINARY; }
std::filesystem::path sourceDir() { return ZELMO_SOURCE_DIR; }

}  // namespace e2e
