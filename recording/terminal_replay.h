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

// A player's terminal as a replay uses it: any backend that can wait for a key with a time limit
// (keyWithin) and show a line below the screen (setStatusLine).
template <class Backend>
class ReplayOn : public ReplayTerminal {
 public:
  explicit ReplayOn(Backend& terminal) : terminal_(terminal) {}
  void show(const console::Screen& screen) override { terminal_.show(screen); }
  console::Key waitKey() override { return terminal_.waitKey(); }
  void beep() override { terminal_.beep(); }
  void sleep(std::chrono::milliseconds duration) override { terminal_.sleep(duration); }
  std::optional<console::Key> keyWithin(std::chrono::milliseconds timeout) override {
    return terminal_.keyWithin(timeout);
  }
  void status(const std::string& line) override { terminal_.setStatusLine(line); }

 private:
  Backend& terminal_;
};

// The status line: "replay 1:23 / 4:56  × 2  paused".
std::string statusLine(std::uint64_t at, std::uint64_t length, double speed, bool paused);

// The recording that a replay plays, from its bytes (none: they could not be read, for the
// reason `unreadable`, which may be empty): its events, or none, and in `refusal` the line that
// says why it is no recording ("cannot be read (...)", "too large", "line 3: ...").
std::optional<Cast> castToPlay(const std::optional<std::string>& bytes,
                               const std::string& unreadable, std::string& refusal);

// Plays the recording; returns the exit status (0 played or ended by the player, 1 the game
// differs from the recording), and in `message` the line that says where it differs.
int playInTerminal(const Cast& cast, ReplayTerminal& terminal, std::string& message);

}  // namespace recording
