// Real recordings of won games for the hall's tests: a sitting that the tests' bot wins,
// recorded headless by the game's own recorder, as `zelmo` records it. Sittings that differ in
// their initials are distinct recordings, each one genuine, of the same game: the hall enters
// it once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/replace.h"

namespace hall_testing {

// The seed of the sitting that the bot wins.
inline constexpr std::uint32_t kWonSeed = 28;

// The recording of the bot's won sitting of the seed, with these initials (up to three
// letters), and the game's rating.
struct WonRecording {
  std::string text;
  long rating = 0;
};
// The fault hooks make the score file's and the saved game's steps fail as a disk does.
WonRecording wonRecording(const std::string& initials = "BOT", std::uint32_t seed = kWonSeed,
                          platform::FaultHook scoreFaults = {}, platform::FaultHook saveFaults = {});

// The initials of the n-th of many recordings: AAA, AAB, ... (n below 17576).
std::string initialsNumber(int n);

}  // namespace hall_testing
