// Writes N real recordings of distinct won games into DIR, won-0.cast to won-(N-1).cast, for
// the load tests of the server with the game's own verifier:
//   zelmo_hall_recordings DIR N
// Each is the bot's win of a seed of its own (the same play under other initials is the same
// game to the hall). The first ones are the bot's best-rated wins, each rated apart from every
// other, so that the top of the tables is the same whatever order the server receives them in;
// the rest are wins rated below all of those.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/hall/won_recordings.h"
#include "tests/support/bot.h"

namespace {

// More than a table of the hall shows.
constexpr std::size_t kTop = 12;
// The seeds are tried in rounds of this many, until the wins are enough.
constexpr std::uint32_t kRound = 150;
constexpr std::uint32_t kMostSeeds = 20 * kRound;

struct Win {
  std::uint32_t seed;
  float rating;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelmo_hall_recordings DIR N\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    if (count < 1 || count > 17576) throw std::runtime_error("N is 1 to 17576");
    const std::size_t wanted = static_cast<std::size_t>(count);
    std::vector<Win> wins;
    std::vector<Win> top, rest;
    // Enough: the whole top and, below it, the rest of the N (one at least).
    std::uint32_t tried = 0;
    while (top.size() + rest.size() < std::max(wanted, kTop + 1)) {
      if (tried == kMostSeeds) throw std::runtime_error("too few won seeds");
      for (std::uint32_t n = 0; n < kRound; ++n) {
        const std::uint32_t seed = ++tried;
        const testing_support::BotResult r = testing_support::playSittingToWin(seed);
        if (r.won) wins.push_back({seed, r.rating});
      }
      std::sort(wins.begin(), wins.end(),
                [](const Win& a, const Win& b) { return a.rating > b.rating; });
      top.clear();
      rest.clear();
      for (const Win& w : wins) {
        if (top.size() < kTop) {
          if (top.empty() || w.rating < top.back().rating) top.push_back(w);
        } else if (w.rating < top.back().rating) {
          rest.push_back(w);
        }
      }
    }
    std::filesystem::create_directories(dir);
    for (int n = 0; n < count; ++n) {
      const std::size_t k = static_cast<std::size_t>(n);
      const Win& w = k < kTop ? top[k] : rest[k - kTop];
      const hall_testing::WonRecording won =
          hall_testing::wonRecording(hall_testing::initialsNumber(n), w.seed);
      std::ofstream(dir / ("won-" + std::to_string(n) + ".cast"), std::ios::binary) << won.text;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelmo_hall_recordings: %s\n", e.what());
    return 1;
  }
  return 0;
}
