// A player that plays to win: it reads the game record the way a player reads the bridge (and
// the galaxy's codes, which a player would have to scan for), clears each quadrant with one
// phaser shot strong enough for the farthest cruiser, docks when a base is at hand, and sweeps
// the galaxy quadrant by quadrant. It shows that whole games can be won and rated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct BotResult {
  bool won = false;
  int commands = 0;
  float rating = 0;
  std::string topTen;      // the top-ten page after the game, rows 1 to 12
  std::string scoreFile;   // ZELMO.DAT after the game
  std::string summary;     // how the game ended, for a failing test's message
  std::string misplaced;   // the first bridge figure that did not show the record's value
  std::string keys;        // every key the bot typed, in order ("\r" for Enter)
  std::vector<std::size_t> commandKeys;  // how many of them were typed before each command prompt
};

// Plays one level-0 game without screens from the welcome text to the last "N".
BotResult playToWin(std::uint64_t seed);

// What the bot types at the initials question of a sitting's game: the initials, then Enter,
// or nothing more when the terminal hangs up there.
struct Initials {
  std::string typed = "BOT";
  bool hangUp = false;
};

// The same over a sitting as the program plays it (the seed's generator and game clock, in a
// fresh directory), so that the keys typed, given to the program with the same seed, play the
// same game.
BotResult playSittingToWin(std::uint32_t seed, const Initials& initials = {});

// The seed of a level-0 sitting that the bot wins in a few dozen commands, and that win, played
// once for every test that needs it.
inline constexpr std::uint32_t kWonSeed = 28;
const BotResult& wonSitting();

}  // namespace testing_support
