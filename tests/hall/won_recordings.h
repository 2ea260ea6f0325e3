// Real recordings of won games for the hall's tests: a sitting that the tests' bot wins,
// recorded headless by the game's own recorder, as `zelmo` records it. Sittings that differ in
// their initials are distinct recordings of distinct games, each one genuine.
#pragma once

#include <cstdint>
#include <string>

namespace hall_testing {

// The seed of the sitting that the bot wins.
inline constexpr std::uint32_t kWonSeed = 28;

// The recording of the bot's won sitting of the seed, with these initials (up to three
// letters), and the game's rating.
struct WonRecording {
  std::string text;
  long rating = 0;
};
WonRecording wonRecording(const std::string& initials = "BOT", std::uint32_t seed = kWonSeed);

// The initials of the n-th of many distinct recordings: AAA, AAB, ... (n below 17576).
std::string initialsNumber(int n);

}  // namespace hall_testing
