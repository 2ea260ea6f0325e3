// Sending recordings to a hall: the sending program (zelmo-send) is started with a fixed
// argument vector, no shell, and given the recording on a pipe; its answer comes back on
// another. The game waits for it for the budget at most, whatever the network does; the
// program leaves the process that the game started at once, so that a send still going when
// the budget is up finishes by itself and the game has no child left to reap.
#include "hall/client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "hall/send_answer.h"
#include "scores/endings.h"

namespace hall {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLastMoment{100};

// A descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
  bool open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = Fd(fds[0]);
    write = Fd(fds[1]);
    return true;
  }
};

// SIGPIPE held back from this thread while it writes to the sender, which may have gone: a
// write then fails with EPIPE instead of ending the game. One raised meanwhile is taken.
class NoBrokenPipeSignal {
 public:
  NoBrokenPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
  }
  ~NoBrokenPipeSignal() {
    sigset_t pending;
    sigpending(&pending);
    if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  NoBrokenPipeSignal(const NoBrokenPipeSignal&) = delete;
  NoBrokenPipeSignal& operator=(const NoBrokenPipeSignal&) = delete;

 private:
  sigset_t pipe_{}, before_{};
  bool wasPending_ = false;
};

// The sender started with its standard input and output on the pipes, its errors to /dev/null
// (never onto the game's screen), no other descriptor of the game's (the player's lock, the
// saved game, the terminal), the signals as a new program has them, in a session of its own.
int spawnSender(const std::filesystem::path& sender, const std::vector<std::string>& args,
                int input, int output, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
  flags |= POSIX_SPAWN_SETSID;
#endif
  posix_spawnattr_setflags(&attributes, flags);
  const int error =
      ::posix_spawn(&pid, sender.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// What the sender said within the budget: its whole answer, or nothing when it gave none
// in time.
struct Exchange {
  bool ended = false;  // its answer is complete (the pipe closed)
  std::string answer;
};

// Writes the recording to the sender and reads its answer until the pipe closes or the deadline
// passes, waiting in poll.
Exchange exchange(int toSender, int fromSender, const std::string& recording,
                  Clock::time_point deadline) {
  Fd input(toSender);
  ::fcntl(toSender, F_SETFL, ::fcntl(toSender, F_GETFL) | O_NONBLOCK);
  ::fcntl(fromSender, F_SETFL, ::fcntl(fromSender, F_GETFL) | O_NONBLOCK);
  NoBrokenPipeSignal guard;
  Exchange result;
  std::size_t written = 0;
  if (recording.empty()) input.reset();
  while (!result.ended) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    pollfd fds[2] = {{fromSender, POLLIN, 0}, {input.get(), POLLOUT, 0}};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    if (::poll(fds, 2, static_cast<int>(ms)) < 0 && errno != EINTR) break;
    if (fds[1].revents != 0) {
      const ssize_t n = ::write(input.get(), recording.data() + written, recording.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // All of it written, or the sender no longer reads: it has its end of the file.
      if (written == recording.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        input.reset();
      }
    }
    if (fds[0].revents != 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::read(fromSender, buffer, sizeof buffer);
        if (n > 0) {
          result.answer.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) result.ended = true;
        break;
      }
    }
  }
  return result;
}

// The process that the game started: it ends as soon as it has left its send running on its
// own, so it is reaped here, waited for in poll on its descriptor until the deadline (a moment
// more, for one that has only just closed its answer). One still there then is ended.
void reap(pid_t pid, Clock::time_point deadline) {
  const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (process >= 0) {
    const auto left = std::max<Clock::duration>(deadline - Clock::now(), kLastMoment);
    pollfd fd{process, POLLIN, 0};
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    while (::poll(&fd, 1, static_cast<int>(ms)) < 0 && errno == EINTR) {
    }
    ::close(process);
  }
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::optional<std::string> readRecording(const std::filesystem::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

std::vector<std::filesystem::path> senderPlaces(const std::filesystem::path& executable) {
  if (executable.empty()) return {};
  const std::filesystem::path dir = executable.parent_path();
  return {dir / kSenderName,
          (dir / ".." / "libexec" / "zelmo" / kSenderName).lexically_normal()};
}

std::filesystem::path findSender(const std::filesystem::path& executable) {
  const std::vector<std::filesystem::path> places = senderPlaces(executable);
  for (const std::filesystem::path& place : places) {
    if (::access(place.c_str(), X_OK) == 0) return place;
  }
  return places.empty() ? std::filesystem::path() : places.front();
}

std::string ordinal(long n) {
  // 11, 12 and 13 take "th" in every hundred: 111 leaves 11 and stays "111th", while 121 leaves 21
  // and becomes "121st".
  const long tens = n % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string outcomeLine(int status, std::string_view body) {
  // With exceptions off, a body that is not JSON gives a discarded value, which is no object. It
  // falls through to the line that names the status, even when that is 200.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (status == 200 && answer.is_object()) {
    const auto games = answer.find("games");
    if (games == answer.end() || !games->is_array() || games->empty()) {
      return "The hall of fame keeps no game of this recording: it has no won game.";
    }
    // The line is about the game just ended: the last of the recording.
    const nlohmann::json& g = games->back();
    const std::string level = std::to_string(g.value("level", 0));
    if (g.contains("today") && g["today"].is_number()) {
      return "In the hall of fame: " + ordinal(g["today"].get<long>()) + " of today's level " +
             level + ".";
    }
    return "In the hall of fame: " + ordinal(g.value("allTime", 0L)) + " of level " + level + ".";
  }
  std::string reason;
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
    reason = answer["error"].get<std::string>();
  } else {
    reason = "the hall of fame answered " + std::to_string(status);
  }
  // One line of printable text, whatever the server sent.
  std::string line;
  // Control characters become spaces, so a line break in the server's text cannot split the line,
  // and at most 200 bytes of it are kept.
  for (char c : reason.substr(0, 200)) line += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
  if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 32);
  if (!line.empty() && line.back() != '.') line += '.';
  return line;
}

Sent sendRecording(const std::filesystem::path& sender, const HallAddress& hall,
                   const std::string& recording, const std::string& kept,
                   std::chrono::milliseconds budget) {
  const auto deadline = Clock::now() + budget;
  const std::string unreached = "The hall of fame at " + hall.host + " cannot be reached";
  const std::string keptText = "; the recording is kept: " + kept;
  Sent sent;
  if (sender.empty() || ::access(sender.c_str(), X_OK) != 0) {
    sent.line = unreached + ": " + kSenderName + " is not installed with the game" + keptText;
    return sent;
  }
  Pipe toSender, fromSender;
  if (!toSender.open() || !fromSender.open()) {
    sent.line = unreached + ": " + std::strerror(errno) + keptText;
    return sent;
  }
  pid_t pid = -1;
  const int error = spawnSender(sender, {sender.string(), urlOf(hall), std::to_string(budget.count())},
                                toSender.read.get(), fromSender.write.get(), pid);
  toSender.read.reset();
  fromSender.write.reset();
  if (error != 0) {
    sent.line = unreached + ": " + kSenderName + " cannot be started (" + std::strerror(error) +
                ")" + keptText;
    return sent;
  }
  const Exchange said = exchange(toSender.write.release(), fromSender.read.get(), recording, deadline);
  reap(pid, deadline);
  const std::optional<Posted> answer = said.ended ? readAnswer(said.answer) : std::nullopt;
  if (said.ended && !answer) {
    sent.line = unreached + ": " + kSenderName + " gave no answer" + keptText;
    return sent;
  }
  if (!answer || !answer->reached) {
    sent.line = unreached + keptText;
    return sent;
  }
  sent.reached = true;
  sent.status = answer->status;
  sent.line = outcomeLine(answer->status, answer->body);
  return sent;
}

std::string RecordingSender::send() {
  const auto file = recording_();
  if (!file) return "No recording of this game is being made: nothing was sent.";
  const std::optional<std::string> bytes = readRecording(*file);
  if (!bytes) return "The recording " + file->string() + " cannot be read: nothing was sent.";
  return sendRecording(sender_, hall_, *bytes, file->string(),
                       scores::kHallHoldsTheGame - scores::kHallOutcomeShown)
      .line;
}

}  // namespace hall
