// A headless player that answers every question of the game with random keys and typed
// answers, seeded and so reproducible, and checks the game's rules (saved::brokenRule) at every
// command prompt. The suite plays a few hundred games with it; the soak tool plays thousands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support {

struct PlayReport {
  int games = 0;
  int won = 0;
  int lost = 0;
  long commands = 0;
  std::string failure;  // the first invariant broken, with the seed and the command
};

// Plays `games` whole games in one run of the program, from the welcome text to the last "N".
// With a help file the player can ask for the instructions; without one that path reports the
// missing file, as it should.
PlayReport playRandomGames(std::uint64_t seed, int games, const std::filesystem::path& helpFile);

}  // namespace testing_support
