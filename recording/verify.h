// Verifying a recording: the game is played again from the recorded seed with the recorded
// keys, without a terminal and as fast as it goes, and every screen, key and marker that it
// makes is compared with the recording's events. The outcome of each game is what the replay
// made of it, never what the recording says.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/cast.h"
#include "recording/outcome.h"

namespace recording {

struct Verdict {
  enum class Status { kGenuine = 0, kDiffers = 1, kNotARecording = 2 };  // = exit status
  Status status = Status::kNotARecording;
  std::string reason;       // one line: where it differs, or why it is not a recording; empty when genuine
  bool endsEarly = false;   // cut short: verified up to its last whole event
  std::uint32_t seed = 0;
  std::string program;      // the program version in the header
  std::optional<std::string> daily;  // "YYYY-MM-DD" when the header says the sitting was that day's galaxy
  int rules = 0;            // the version of the recording's rules
  std::vector<GameOutcome> games;
  // Every key that the sitting's games took, in order, each as its xterm bytes after one byte
  // of their length. The keys of a game's end pages (the initials, the key that leaves a page)
  // are left out: they label a game, they do not play it.
  std::string keys;
};

struct VerifyLimits {
  std::size_t maxBytes = kLongestRecording;    // larger: not a recording (too large)
  std::size_t maxKeys = 200000;                 // more keys: not a recording
  std::chrono::milliseconds maxTime{10000};     // longer: not a recording (too long to verify)
};

// Replays the recording without a terminal and compares every screen with its "o" events.
Verdict verify(std::string_view recording, const VerifyLimits& limits = {});
// The one line per game that `zelmo --verify` prints, e.g.
// "game 1: won at level 1 with deflector screens, stardate 3521, 201 cruisers in 25 years, rating 8040, initials AB"
std::string describe(const GameOutcome& game);
// The object that `zelmo --verify --json` prints (the hall server reads the same through verify()).
std::string verdictJson(const Verdict& verdict);

}  // namespace recording
