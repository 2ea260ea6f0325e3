// A player that plays to win: it reads the game record the way a player reads the bridge (and
// the galaxy's codes, which a player would have to scan for), clears each quadrant with one
// phaser shot strong enough for the farthest cruiser, docks when a base is at hand, and sweeps
// the galaxy quadrant by quadrant. It shows that whole games can be won and rated.
#pragma once

#include <cstdint>
#include <string>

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
};

struct TestGame;

// Plays one level-0 game without screens from the welcome text to the last "N".
BotResult playToWin(std::uint64_t seed);
// The same on a game that the caller has set up; its clock stands still unless `clockMoves`
// (then it moves on by 0.41 s at every wait for a key, as in the game of a seed above).
BotResult playToWin(TestGame& game, bool clockMoves);

}  // namespace testing_support
