// Headless play: whole games over the scripted terminal, as fast as the game can go, in
// commands per second. The fixed game is the one that the terminal benchmark plays over the
// real backend; the random player's games (built with the tests) check the game's invariants
// at every command as well.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "bench/script.h"
#include "driver/driver.h"
#include "console/console.h"
#include "terminals/scripted_terminal.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#ifdef ZELMO_BENCH_RANDOM_PLAYER
#include "tests/support/random_player.h"
#endif

namespace {

// A directory for ZELMO.DAT, removed when the benchmark ends.
class WorkDirectory {
 public:
  WorkDirectory() {
    char pattern[] = "/tmp/zelmo-play-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~WorkDirectory() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Played {
  long commands = 0;  // keys taken at the command prompt
  std::string problem;
};

// Plays the fixed game, one key of the script per wait, and checks that every command of the
// script ends at the command prompt again and the last key ends the program.
Played playFixedGame(const std::filesystem::path& directory) {
  const bench::Script& script = bench::fixedGame();
  std::string keys;
  std::vector<std::size_t> commandEnds;  // the number of keys typed when each command is done
  for (const std::string& step : script.opening) keys += step;
  commandEnds.push_back(keys.size());
  for (const std::string& step : script.commands) {
    keys += step;
    commandEnds.push_back(keys.size());
  }
  for (const std::string& step : script.closing) keys += step;

  terminals::ScriptedTerminal term;
  platform::MixingRandom random(bench::kSeed);
  platform::FixedClock clock(bench::kClockSeconds);
  platform::DiskFiles files(directory);
  console::Console con(term);
  model::Game g(con, random, clock, files);
  Played played;
  std::size_t typed = 0;
  std::size_t nextEnd = 0;
  term.onWait([&](const console::Screen& screen) {
    if (bench::atCommandPrompt(screen)) ++played.commands;
    if (nextEnd < commandEnds.size() && typed == commandEnds[nextEnd]) {
      if (!bench::atCommandPrompt(screen) && played.problem.empty()) {
        played.problem = "out of step after command " + std::to_string(nextEnd);
      }
      ++nextEnd;
    }
    if (typed < keys.size()) term.type(std::string(1, keys[typed++]));
  });
  try {
    driver::initTables(g);
  } catch (const terminals::ScriptExhausted&) {
    played.problem = "the game asked for more keys than the script has";
  }
  if (played.problem.empty() && typed != keys.size()) played.problem = "keys left over";
  return played;
}

void BM_FixedGame(benchmark::State& state) {
  WorkDirectory directory;
  long commands = 0;
  for (auto _ : state) {
    const Played played = playFixedGame(directory.path());
    if (!played.problem.empty()) {
      state.SkipWithError(played.problem.c_str());
      break;
    }
    commands += played.commands;
  }
  state.counters["commands"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FixedGame)->Unit(benchmark::kMillisecond);

#ifdef ZELMO_BENCH_RANDOM_PLAYER
void BM_RandomPlayer(benchmark::State& state) {
  long commands = 0;
  std::uint64_t seed = 1;
  for (auto _ : state) {
    const testing_support::PlayReport report =
        testing_support::playRandomGames(seed++, 10, ZELMO_HELP_FILE);
    if (!report.failure.empty()) {
      state.SkipWithError(report.failure.c_str());
      break;
    }
    commands += report.commands;
  }
  state.counters["commands"] =
      benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomPlayer)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
