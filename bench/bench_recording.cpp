// The figures of the recordings: verifying a sitting of 1,000 keys (and memory that stays flat
// as the recording grows), the program's `zelmo --verify` of sittings of up to 100,000 keys
// beside jq reading the same files, what recording costs a command of the game, measured side
// by side in one run, and the size of the file against the bytes that the terminal is sent.
//
// The sitting: no instructions, no screens, level 0, then the long range scan and a refused
// command in turns up to the number of keys. Every key is a command, each with a screen, so
// recording has as much to do per unit of the game's own work as it ever has.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/sitting.h"
#include "platform/save_file.h"
#include "recording/recorded_sitting.h"
#include "recording/sitting_recorder.h"
#include "recording/verify.h"
#include "terminals/scripted_terminal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSeed = 28;

std::string keysOf(std::size_t count) {
  std::string keys = "nn0\r";
  for (std::size_t k = keys.size(); k < count; ++k) keys += (k % 2 == 0) ? '2' : '9';
  return keys;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The commands timed in a sitting begin at this wait for a key: by then the recording's file is
// made and its header written, which happens once a sitting and not for each command.
constexpr int kWarmUp = 10;

struct Sitting {
  double seconds = 0;  // the whole sitting: its commands, and the start and end of its files
  double commandSeconds = 0;  // from the warm-up's wait to the last wait for a key
  double commandCpu = 0;
  int commands = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t screenBytes = 0;
  std::string text;
};

// How a sitting is played: recorded or not, and in a data directory that holds the player's
// score file beside ZELMO.SAV, as it does once a game has ended, or in an empty one. On the disk
// this was measured on, another file beside ZELMO.SAV makes each of its replacements dearer by
// up to two or three percent: a recording measured against a game in an empty directory would
// be charged for that as well.
struct Setup {
  bool record = false;
  bool scoreFile = true;
};

constexpr Setup kPlain{false, true};
constexpr Setup kRecorded{true, true};

fs::path castOf(const fs::path& dir) { return dir / "recordings" / "sitting.cast"; }

// One sitting of the keys in `dir`, the game in progress kept in ZELMO.SAV there as the program
// keeps it, recorded into recordings/ there, where the program puts its recordings, or not at
// all.
Sitting play(const fs::path& dir, const std::string& keys, Setup setup) {
  const bool record = setup.record;
  fs::remove(castOf(dir));
  fs::remove(dir / "ZELMO.SAV");
  // A sitting that ends no game never opens the score file: only its being there counts.
  if (!setup.scoreFile) {
    fs::remove(dir / "ZELMO.DAT");
  } else if (!fs::exists(dir / "ZELMO.DAT")) {
    std::ofstream(dir / "ZELMO.DAT", std::ios::binary) << std::string(400, ' ');
  }
  // What the last sitting left for the disk (its files removed) is not this one's to wait for.
  ::sync();
  terminals::ScriptedTerminal term;
  term.type(keys);
  int waits = 0;
  Clock::time_point first, last;
  double firstCpu = 0, lastCpu = 0;
  term.onWait([&](const console::Screen&) {
    ++waits;
    if (waits == kWarmUp) {
      first = Clock::now();
      firstCpu = cpuSeconds();
    }
    if (term.keysLeft() == 0) {
      last = Clock::now();
      lastCpu = cpuSeconds();
    }
  });
  platform::DiskFiles files(dir);
  platform::DiskSaveFile saveFile(dir);
  recording::SittingInfo info;
  info.seed = kSeed;
  info.scores = std::string();
  std::optional<recording::SittingRecorder> recorder;
  if (record) recorder.emplace(castOf(dir), info);
  recording::RecordedSitting sitting(term, recorder ? &*recorder : nullptr, files, &saveFile,
                                     {kSeed, std::nullopt, false, true});
  if (recorder) recorder->attach(sitting);
  const auto start = Clock::now();
  try {
    sitting.play();
  } catch (const terminals::ScriptExhausted&) {
  }
  if (recorder) recorder->end(true);
  Sitting s;
  if (recorder) s.screenBytes = recorder->screenBytes();
  s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  s.commandSeconds = std::chrono::duration<double>(last - first).count();
  s.commandCpu = lastCpu - firstCpu;
  s.commands = waits - kWarmUp;
  if (record) {
    s.fileBytes = fs::file_size(castOf(dir));
    std::ifstream in(castOf(dir), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    s.text = text.str();
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

[[noreturn]] void failed(const char* what) {
  std::fprintf(stderr, "bench_recording: %s\n", what);
  std::exit(1);
}

// A sitting played in a child process of its own, as the program plays one: no sitting inherits
// another's heap, threads or caches.
Sitting playApart(const fs::path& dir, const std::string& keys, Setup setup) {
  int fds[2];
  if (::pipe(fds) < 0) failed("no pipe for a sitting");
  const pid_t pid = fork();
  if (pid < 0) failed("no process for a sitting");
  if (pid == 0) {
    ::close(fds[0]);
    const Sitting s = play(dir, keys, setup);
    const double figures[4] = {s.seconds, s.commandSeconds, s.commandCpu,
                               static_cast<double>(s.commands)};
    const bool sent = ::write(fds[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    _exit(sent ? 0 : 1);
  }
  ::close(fds[1]);
  double figures[4] = {0, 0, 0, 0};
  const bool read = ::read(fds[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed("a sitting failed");
  Sitting s;
  s.seconds = figures[0];
  s.commandSeconds = figures[1];
  s.commandCpu = figures[2];
  s.commands = static_cast<int>(figures[3]);
  if (s.commands <= 0) failed("a sitting timed no command");
  return s;
}

// The median of the pairs' ratios, and the interval that holds 95 % of the medians of the pairs
// drawn again at random with replacement: how far the median would move if the same pairs had
// fallen otherwise.
struct Estimate {
  double median = 0;
  double low = 0;
  double high = 0;
};

Estimate medianWithInterval(const std::vector<double>& ratios) {
  std::mt19937 random(2026);
  std::uniform_int_distribution<std::size_t> pick(0, ratios.size() - 1);
  constexpr std::size_t kDraws = 2000;
  std::vector<double> medians;
  std::vector<double> drawn(ratios.size());
  for (std::size_t k = 0; k < kDraws; ++k) {
    for (double& r : drawn) r = ratios[pick(random)];
    medians.push_back(median(drawn));
  }
  std::sort(medians.begin(), medians.end());
  // The 2.5th and the 97.5th percentiles.
  return {median(ratios), medians[kDraws / 40], medians[kDraws - 1 - kDraws / 40]};
}

struct Cost {
  double plainUs = 0;     // a command, not recorded (median)
  double recordedUs = 0;  // and recorded
  double onceMs = 0;      // what recording adds to a sitting's start and end (median)
  Estimate percent;       // the median of the pairs' ratios, less one, in percent
  double plainCpuUs = 0;
  double recordedCpuUs = 0;
  double cpuPercent = 0;
};

// Recording's cost per command: the same sitting with and without it, in pairs, each pair in
// the other order from the last. Most of a command's time is the disk's (the game in progress
// is flushed to it at every prompt), which on a machine shared with other work goes through
// slow and quick spells of a second or more: so the sittings are short, each pair is played
// back to back so that a spell falls on both of its sittings, and the cost is the median of
// many pairs' ratios. A command's time is that of the commands between the warm-up and the last
// wait; what recording costs once a sitting (its file made and flushed at the start and the
// end) is apart. Given two other setups, it measures the second against the first in the same
// way: two plain ones give the measure's own noise.
Cost costOfRecording(const fs::path& dir, const std::string& keys, int pairs, Setup plainOne = kPlain,
                     Setup recordedOne = kRecorded) {
  std::vector<double> plain, with, plainCpu, withCpu, ratio, cpuRatio, once;
  for (int run = 0; run < pairs; ++run) {
    Sitting off, on;
    if (run % 2 == 0) {
      off = playApart(dir, keys, plainOne);
      on = playApart(dir, keys, recordedOne);
    } else {
      on = playApart(dir, keys, recordedOne);
      off = playApart(dir, keys, plainOne);
    }
    const double offUs = off.commandSeconds / off.commands * 1e6;
    const double onUs = on.commandSeconds / on.commands * 1e6;
    plain.push_back(offUs);
    with.push_back(onUs);
    plainCpu.push_back(off.commandCpu / off.commands * 1e6);
    withCpu.push_back(on.commandCpu / on.commands * 1e6);
    ratio.push_back(onUs / offUs);
    cpuRatio.push_back(withCpu.back() / plainCpu.back());
    once.push_back(((on.seconds - on.commandSeconds) - (off.seconds - off.commandSeconds)) * 1e3);
  }
  Cost c;
  c.plainUs = median(plain);
  c.recordedUs = median(with);
  c.onceMs = median(once);
  const Estimate r = medianWithInterval(ratio);
  c.percent = {(r.median - 1) * 100, (r.low - 1) * 100, (r.high - 1) * 100};
  c.plainCpuUs = median(plainCpu);
  c.recordedCpuUs = median(withCpu);
  c.cpuPercent = (median(cpuRatio) - 1) * 100;
  return c;
}

long maxRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The peak memory that verifying the text adds, measured in a child of its own (KiB).
long verifyMemoryKiB(const std::string& text) {
  const pid_t pid = fork();
  if (pid == 0) {
    const long before = maxRssKiB();
    const recording::Verdict v = recording::verify(text);
    const long grown = maxRssKiB() - before;
    _exit(v.status == recording::Verdict::Status::kGenuine ? static_cast<int>(std::min(grown / 64, 250L)) : 255);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) * 64L : -1;
}

const char* verdict(bool ok) { return ok ? "ok" : "MISSED"; }

// The wall-clock time of one run of a program, its output sent to /dev/null (ms); -1 when it
// cannot be started or does not end with status 0.
double runMs(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// `zelmo --verify` of recorded sittings of 1,000, 10,000 and 100,000 keys, beside `jq -c .`
// reading the same file (every line parsed as JSON and written out again): how verifying
// compares with reading. The runs of the two programs alternate, each pair in the other order
// from the last, and the ratio is the median of the pairs' ratios. A sitting is made in memory
// where the machine has a tmpfs (its 100,000 commands would otherwise wait for the disk at
// each prompt), and verified in process first, so that a timing is never that of a refusal.
void verifyBesideJq(const fs::path& dir, const std::string& zelmo) {
  if (runMs({"jq", "-n", "1"}) < 0) {
    std::printf("%-46s %14s   %-24s %s\n", "zelmo --verify beside jq -c .", "no jq", "",
                "SKIPPED (tools/install-deps bench)");
    return;
  }
  std::error_code ec;
  const fs::path memory = "/dev/shm";
  const fs::path making = fs::is_directory(memory, ec)
                              ? memory / ("zelmo-bench-verify-" + std::to_string(::getpid()))
                              : dir / "making";
  fs::create_directories(making);
  for (std::size_t n : {1000u, 10000u, 100000u}) {
    const Sitting s = play(making, keysOf(n), kRecorded);
    const recording::Verdict v = recording::verify(s.text);
    if (v.status != recording::Verdict::Status::kGenuine) {
      std::fprintf(stderr, "bench_recording: the sitting of %zu keys does not verify: %s\n", n,
                   v.reason.c_str());
      std::exit(1);
    }
    const fs::path file = dir / ("sitting-" + std::to_string(n) + ".cast");
    std::ofstream(file, std::ios::binary) << s.text;
    const int runs = n >= 100000 ? 11 : 21;
    std::vector<double> ours, theirs, ratios;
    for (int run = 0; run < runs; ++run) {
      double a = 0, b = 0;
      if (run % 2 == 0) {
        a = runMs({zelmo, "--verify", file.string()});
        b = runMs({"jq", "-c", ".", file.string()});
      } else {
        b = runMs({"jq", "-c", ".", file.string()});
        a = runMs({zelmo, "--verify", file.string()});
      }
      if (a < 0 || b < 0) failed(a < 0 ? "zelmo --verify failed" : "jq failed");
      ours.push_back(a);
      theirs.push_back(b);
      ratios.push_back(a / b);
    }
    const Estimate r = medianWithInterval(ratios);
    char t[64], a[64], target[64];
    std::snprintf(t, sizeof t, "zelmo --verify of %zu keys (%zu KiB)", n, s.text.size() / 1024);
    std::snprintf(a, sizeof a, "%.1f ms", median(ours));
    std::printf("%-46s %14s\n", t, a);
    std::snprintf(a, sizeof a, "%.1f ms", median(theirs));
    std::printf("%-46s %14s\n", "  jq -c . of the same file", a);
    std::snprintf(t, sizeof t, "  verify / jq (%d pairs)", runs);
    std::snprintf(a, sizeof a, "%.2f x", r.median);
    std::snprintf(target, sizeof target, "%.2f to %.2f x", r.low, r.high);
    if (n >= 100000) {
      std::printf("%-46s %14s   %-24s %s\n", t, a, "<= 2 x", verdict(r.median <= 2));
      std::printf("%-46s %14s\n", "  95 % interval of the ratio", target);
    } else {
      std::printf("%-46s %14s   (%s)\n", t, a, target);
    }
    fs::remove(file);
  }
  fs::remove_all(making, ec);
}

}  // namespace

int main(int argc, char** argv) {
  // bench_recording [DIR] [--pairs N] [--keys K] [--zelmo PATH] [--verify-only]: DIR is where
  // the sittings' files go (a folder on the disk that the game's data directory would be on); N
  // pairs of sittings of K keys measure the cost (200 of 300), and half as many pairs of plain
  // sittings the measure's noise. With the program's path, its --verify is timed beside jq;
  // --verify-only leaves out the cost of recording. bench_recording [DIR] --write-sitting N FILE
  // only writes the recording of the sitting of N keys that the figures verify (for a profiler;
  // played in DIR, which a tmpfs makes quick).
  fs::path dir = fs::temp_directory_path() / "zelmo-bench-recording";
  int pairs = 200;
  std::size_t costKeys = 300;
  std::string zelmo;
  bool verifyOnly = false;
  std::size_t writeKeys = 0;  // --write-sitting N FILE: only write the recording of N keys
  fs::path writeTo;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--zelmo" && k + 1 < argc) {
      zelmo = argv[++k];
    } else if (arg == "--verify-only") {
      verifyOnly = true;
    } else if (arg == "--write-sitting" && k + 2 < argc) {
      writeKeys = static_cast<std::size_t>(std::max(4, std::atoi(argv[++k])));
      writeTo = argv[++k];
    } else if (arg == "--pairs" && k + 1 < argc) {
      pairs = std::max(6, std::atoi(argv[++k]));
    } else if (arg == "--keys" && k + 1 < argc) {
      costKeys = static_cast<std::size_t>(std::max(50, std::atoi(argv[++k])));
    } else {
      dir = arg;
    }
  }
  fs::create_directories(dir);
  if (writeKeys > 0) {
    // The sitting that the figures verify, for a profiler.
    std::ofstream(writeTo, std::ios::binary) << play(dir, keysOf(writeKeys), kRecorded).text;
    fs::remove_all(dir);
    return 0;
  }

  // Verifying a sitting of 1,000 keys.
  const std::string keys = keysOf(1000);
  const Sitting recorded = play(dir, keys, kRecorded);
  std::vector<double> verifyMs;
  for (int run = 0; run < 21; ++run) {
    const auto start = Clock::now();
    const recording::Verdict v = recording::verify(recorded.text);
    verifyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (v.status != recording::Verdict::Status::kGenuine) {
      std::fprintf(stderr, "bench_recording: the sitting does not verify: %s\n", v.reason.c_str());
      return 1;
    }
  }
  const double verify = median(verifyMs);

  // The figures' table; then the memory that verifying adds, for recordings of growing length.
  std::printf("%-46s %14s   %-24s %s\n", "", "zelmo", "target", "result");
  char a[64], t[64];
  std::snprintf(a, sizeof a, "%.2f ms", verify);
  std::printf("%-46s %14s   %-24s %s\n", "zelmo --verify of a sitting of 1,000 keys", a, "<= 20 ms",
              verdict(verify <= 20));
  // The text is read before verifying starts, so what verifying adds is the same for every
  // length: longer recordings may add no more than the shortest, give or take one step of the
  // measure (64 KiB).
  long shortest = -1;
  for (std::size_t n : {1000u, 4000u, 16000u}) {
    const Sitting s = n == 1000 ? recorded : play(dir, keysOf(n), kRecorded);
    const long kib = verifyMemoryKiB(s.text);
    std::snprintf(t, sizeof t, "  memory verifying %zu keys (file %llu KiB)", n,
                  static_cast<unsigned long long>(s.text.size() / 1024));
    std::snprintf(a, sizeof a, "+%ld KiB", kib);
    if (n == 1000) {
      shortest = kib;
      std::printf("%-46s %14s   %-24s %s\n", t, a, "", verdict(kib >= 0));
    } else {
      std::printf("%-46s %14s   %-24s %s\n", t, a, "<= 1,000 keys' + 64 KiB",
                  verdict(kib >= 0 && shortest >= 0 && kib <= shortest + 64));
    }
  }

  // Verifying beside reading the same file.
  if (!zelmo.empty()) verifyBesideJq(dir, zelmo);

  if (!verifyOnly) {
    // Recording's cost per command, where the game in progress goes to the disk as the program
    // keeps it; the same measure with nothing recorded; and then without a disk (a tmpfs), where
    // what is left is the recorder's own work. The target is met when the whole interval of the
    // cost is within it, not only its median.
    const std::string sitting = keysOf(costKeys);
    const Cost cost = costOfRecording(dir, sitting, pairs);
    const Cost noise = costOfRecording(dir, sitting, pairs / 2, kPlain, kPlain);
    const Cost emptyDirectory =
        costOfRecording(dir, sitting, pairs / 2, Setup{false, false}, kPlain);
    std::snprintf(t, sizeof t, "a command, the game kept on disk (%zu keys)", costKeys);
    std::snprintf(a, sizeof a, "%.1f us", cost.plainUs);
    std::printf("%-46s %14s\n", t, a);
    std::snprintf(a, sizeof a, "%.1f us", cost.recordedUs);
    std::printf("%-46s %14s\n", "  the same, recorded", a);
    std::snprintf(a, sizeof a, "%+.2f ms", cost.onceMs);
    std::printf("%-46s %14s\n", "  recording once a sitting (its start and end)", a);
    std::snprintf(a, sizeof a, "%+.1f %%", cost.percent.median);
    std::snprintf(t, sizeof t, "recording's cost per command (%d pairs)", pairs);
    std::printf("%-46s %14s   %-24s %s\n", t, a, "<= 5 %", verdict(cost.percent.high <= 5));
    std::snprintf(a, sizeof a, "%+.1f to %+.1f %%", cost.percent.low, cost.percent.high);
    std::printf("%-46s %14s\n", "  95 % interval of the cost", a);
    std::snprintf(a, sizeof a, "%+.1f %%", noise.percent.median);
    std::snprintf(t, sizeof t, "  plain against plain (%d pairs)", pairs / 2);
    std::printf("%-46s %14s\n", t, a);
    std::snprintf(a, sizeof a, "%+.1f %%", emptyDirectory.percent.median);
    std::printf("%-46s %14s\n", "  plain, beside a score file against without", a);
    std::snprintf(a, sizeof a, "%.1f / %.1f us", cost.plainCpuUs, cost.recordedCpuUs);
    std::printf("%-46s %14s\n", "  processor time a command, plain / recorded", a);
    // Processor time includes the disk's work done on the program's behalf (submitting its writes
    // and flushes), which is most of it, and varies with the machine's other work.
    std::snprintf(a, sizeof a, "%+.1f %%", cost.cpuPercent);
    std::printf("%-46s %14s\n", "  recording's cost in processor time", a);
    const fs::path memory = "/dev/shm";
    std::error_code ec;
    if (fs::is_directory(memory, ec)) {
      const fs::path inMemory = memory / ("zelmo-bench-recording-" + std::to_string(::getpid()));
      fs::create_directories(inMemory, ec);
      const Cost diskless = costOfRecording(inMemory, sitting, std::max(3, pairs / 10));
      fs::remove_all(inMemory, ec);
      std::snprintf(a, sizeof a, "%.1f / %.1f us", diskless.plainUs, diskless.recordedUs);
      std::printf("%-46s %14s\n", "  without a disk (tmpfs), plain / recorded", a);
      std::snprintf(a, sizeof a, "%+.1f us", diskless.recordedUs - diskless.plainUs);
      std::printf("%-46s %14s\n", "  the recorder's own work a command", a);
    }
  }

  // The file against the bytes that the terminal is sent and the keys.
  const std::uint64_t bound = recorded.screenBytes + 32 * keys.size();
  std::snprintf(a, sizeof a, "%llu bytes", static_cast<unsigned long long>(recorded.fileBytes));
  std::snprintf(t, sizeof t, "<= %llu", static_cast<unsigned long long>(bound));
  std::printf("%-46s %14s   %-24s %s\n", "the file of the 1,000 keys", a, t,
              verdict(recorded.fileBytes <= bound));
  fs::remove_all(dir);
  return 0;
}
