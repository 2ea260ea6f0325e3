// A recording played in the player's terminal: the game runs again from the recorded seed with
// the recorded keys, at the recorded pace (idle gaps cut to the header's idle_time_limit), and
// every screen it makes is checked against the recording's. Keys while it plays: Space pauses
// and resumes; while paused, Right or "." plays one key; "+" and "-" double and halve the speed
// (a quarter to 64 times); "]" and "[" jump to the next and the previous marker; "q" or Escape
// ends. A status line below the screen says where the replay is, where the window has room.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "console/terminal.h"
#include "recording/cast.h"

namespace recording {

// The player's terminal, with what a replay needs beyond what the game does with it.
class ReplayTerminal : public console::Terminal {
 public:
  // The next key, if one comes in time.
  virtual std::optional<console::Key> keyWithin(std::chrono::milliseconds timeout) = 0;
  virtual void status(const std::string& line) = 0;
};

// The status line: "replay 1:23 / 4:56  × 2  paused".
std::string statusLine(std::uint64_t at, std::uint64_t length, double speed, bool paused);

// Plays the recording; returns the exit status (0 played or ended by the player, 1 the game
// differs from the recording), and in `message` the line that says where it differs.
int playInTerminal(const Cast& cast, ReplayTerminal& terminal, std::string& message);

}  // namespace recording
