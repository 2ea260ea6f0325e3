// The long random-play run: thousands of whole games with random keys, seeded and so
// reproducible, each series checked for the game's invariants at every command prompt.
//   zelmo_soak [games, default 10000] [first seed, default 1]
#include <cstdio>
#include <cstdlib>

#include "tests/support/random_player.h"

int main(int argc, char** argv) {
  const long games = argc > 1 ? std::atol(argv[1]) : 10000;
  const unsigned long first = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1;
  constexpr int kGamesPerRun = 10;
  long played = 0;
  long won = 0;
  long commands = 0;
  for (unsigned long seed = first; played < games; ++seed) {
    const int n = static_cast<int>(games - played < kGamesPerRun ? games - played : kGamesPerRun);
    const testing_support::PlayReport report =
        testing_support::playRandomGames(seed, n, ZELMO_HELP_FILE);
    played += report.games;
    won += report.won;
    commands += report.commands;
    if (!report.failure.empty()) {
      std::fprintf(stderr, "invariant broken: %s\n", report.failure.c_str());
      return 1;
    }
    if (report.games != n) {
      std::fprintf(stderr, "seed %lu played %d of %d games\n", seed, report.games, n);
      return 1;
    }
  }
  std::printf("%ld games, %ld won, %ld commands: every invariant held\n", played, won, commands);
  return 0;
}
