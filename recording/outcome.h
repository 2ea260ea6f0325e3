// What one game of a sitting came to: what the chapters of a recording note of each game, and
// what a replay's verdict says of it.
#pragma once

#include <cstddef>
#include <string>

namespace recording {

// One game of a sitting as its replay ended it.
struct GameOutcome {
  enum class End { kWon, kLost, kSelfDestructed, kNotFinished };
  int number = 0;          // 1 for the sitting's first game
  End end = End::kNotFinished;
  int level = 0;           // 0 to 4
  bool deflectors = false; // played with deflector screens
  float stardate = 0;      // the stardate when it ended
  int cruisers = 0;        // cruisers destroyed (won games)
  int years = 0;           // years taken (won games)
  long rating = 0;         // the rating (won games), else 0
  std::string initials;    // as the score file keeps them (won games), without blanks around
  // What was played up to the game's end: the first keysEnd bytes of the verdict's `keys`.
  std::size_t keysEnd = 0;
};

}  // namespace recording
