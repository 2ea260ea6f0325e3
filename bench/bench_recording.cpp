// The figures of the recordings: verifying a sitting of 1,000 keys (and memory that stays flat
// as the recording grows), what recording costs a command of the game, measured side by side in
// one run, and the size of the file against the bytes that the terminal is sent.
//
// The sitting: no instructions, no screens, level 0, then the long range scan and a refused
// command in turns up to the number of keys. Every key is a command, each with a screen, so
// recording has as much to do per unit of the game's own work as it ever has.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/sitting.h"
#include "platform/save_file.h"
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

struct Sitting {
  double seconds = 0;
  double cpu = 0;
  std::uint64_t fileBytes = 0;
  std::uint64_t screenBytes = 0;
  std::string text;
};

// One sitting of the keys in `dir`, the game in progress kept in ZELMO.SAV there as the program
// keeps it, recorded into dir/sitting.cast or not at all.
Sitting play(const fs::path& dir, const std::string& keys, bool record) {
  fs::remove(dir / "sitting.cast");
  fs::remove(dir / "ZELMO.SAV");
  // What the last sitting left for the disk (its files removed) is not this one's to wait for.
  ::sync();
  terminals::ScriptedTerminal term;
  term.type(keys);
  platform::DiskFiles files(dir);
  platform::DiskSaveFile saveFile(dir);
  recording::SittingInfo info;
  info.seed = kSeed;
  info.scores = std::string();
  std::optional<recording::SittingRecorder> recorder;
  if (record) recorder.emplace(term, dir / "sitting.cast", info);
  console::Console con(record ? recorder->terminal() : term);
  driver::Sitting sitting(con, files, kSeed, &saveFile, false);
  if (recorder) recorder->attach(sitting);
  const auto start = Clock::now();
  const double cpuStart = cpuSeconds();
  try {
    sitting.play();
  } catch (const terminals::ScriptExhausted&) {
  }
  if (recorder) recorder->end(true);
  Sitting s;
  s.cpu = cpuSeconds() - cpuStart;
  if (recorder) s.screenBytes = recorder->screenBytes();
  s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (record) {
    s.fileBytes = fs::file_size(dir / "sitting.cast");
    std::ifstream in(dir / "sitting.cast", std::ios::binary);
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

}  // namespace

int main(int argc, char** argv) {
  fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "zelmo-bench-recording";
  fs::create_directories(dir);

  // Verifying a sitting of 1,000 keys.
  const std::string keys = keysOf(1000);
  const Sitting recorded = play(dir, keys, true);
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

  // Memory while verifying recordings of growing length: the text itself, and no more.
  std::printf("%-46s %14s   %-24s %s\n", "", "zelmo", "target", "result");
  char a[64], t[64];
  std::snprintf(a, sizeof a, "%.2f ms", verify);
  std::printf("%-46s %14s   %-24s %s\n", "zelmo --verify of a sitting of 1,000 keys", a, "<= 20 ms",
              verdict(verify <= 20));
  for (std::size_t n : {1000u, 4000u, 16000u}) {
    const Sitting s = n == 1000 ? recorded : play(dir, keysOf(n), true);
    const long kib = verifyMemoryKiB(s.text);
    std::snprintf(t, sizeof t, "  memory verifying %zu keys (file %llu KiB)", n,
                  static_cast<unsigned long long>(s.text.size() / 1024));
    std::snprintf(a, sizeof a, "+%ld KiB", kib);
    std::printf("%-46s %14s   %-24s\n", t, a, "about the file's size");
  }

  // Recording's cost per command: the same sitting with and without it, in pairs, each pair
  // in the other order from the last. Most of a command's time is the disk's (the game in
  // progress is flushed to it at every prompt), which varies from one sitting to the next by
  // more than recording costs: the cost is the median of the pairs' ratios, each pair played
  // back to back, so that the disk's slow and quick spells fall on both sides of a pair.
  constexpr int kPairs = 31;
  std::vector<double> plain, with, plainCpu, withCpu, ratio, cpuRatio;
  for (int run = 0; run < kPairs; ++run) {
    Sitting off, on;
    if (run % 2 == 0) {
      off = play(dir, keys, false);
      on = play(dir, keys, true);
    } else {
      on = play(dir, keys, true);
      off = play(dir, keys, false);
    }
    plain.push_back(off.seconds);
    with.push_back(on.seconds);
    plainCpu.push_back(off.cpu);
    withCpu.push_back(on.cpu);
    ratio.push_back(on.seconds / off.seconds);
    cpuRatio.push_back(on.cpu / off.cpu);
  }
  const double commands = static_cast<double>(keys.size() - 3);
  const double plainUs = median(plain) / commands * 1e6;
  const double withUs = median(with) / commands * 1e6;
  const double cost = (median(ratio) - 1) * 100;
  std::snprintf(a, sizeof a, "%.1f us", plainUs);
  std::printf("%-46s %14s\n", "a command with the game in progress kept", a);
  std::snprintf(a, sizeof a, "%.1f us", withUs);
  std::printf("%-46s %14s\n", "  the same, recorded", a);
  std::snprintf(a, sizeof a, "%+.1f %%", cost);
  std::printf("%-46s %14s   %-24s %s\n", "recording's cost per command", a, "<= 5 %", verdict(cost <= 5));
  const double cpuPlain = median(plainCpu) / commands * 1e6;
  const double cpuWith = median(withCpu) / commands * 1e6;
  const double cpuCost = (median(cpuRatio) - 1) * 100;
  std::snprintf(a, sizeof a, "%.1f / %.1f us", cpuPlain, cpuWith);
  std::printf("%-46s %14s\n", "  processor time a command, plain / recorded", a);
  std::snprintf(a, sizeof a, "%+.1f %%", cpuCost);
  std::printf("%-46s %14s   %-24s %s\n", "  recording's cost in processor time", a, "<= 5 %", verdict(cpuCost <= 5));

  // The file against the bytes that the terminal is sent and the keys.
  const std::uint64_t bound = recorded.screenBytes + 32 * keys.size();
  std::snprintf(a, sizeof a, "%llu bytes", static_cast<unsigned long long>(recorded.fileBytes));
  std::snprintf(t, sizeof t, "<= %llu", static_cast<unsigned long long>(bound));
  std::printf("%-46s %14s   %-24s %s\n", "the file of the 1,000 keys", a, t,
              verdict(recorded.fileBytes <= bound));
  fs::remove_all(dir);
  return 0;
}
