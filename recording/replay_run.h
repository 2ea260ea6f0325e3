// Playing a recording again: the sitting from the recorded seed over the recorded score file,
// its keys taken from the "i" events, and every event that the recorder makes of it checked
// against the recording's, in order. Verifying and the replay in the terminal both run it; the
// terminal replay shows its screens and sets the pace before each key.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/terminal.h"
#include "recording/cast.h"
#include "recording/outcome.h"

namespace recording {

// The game made something else than the recording holds at one of its events.
class Mismatch : public std::runtime_error {
 public:
  Mismatch(const std::string& what, std::size_t event) : std::runtime_error(what), event_(event) {}
  std::size_t event() const { return event_; }

 private:
  std::size_t event_;
};

struct RunResult {
  bool sittingEnded = false;   // the sitting came to its end (no other game wanted)
  std::size_t eventsUsed = 0;  // the recording's events that the replay matched
  std::vector<GameOutcome> games;
  std::string keys;  // the keys that the games took (Verdict::keys)
};

// Called before the key of event `next` is taken; it may throw to end the replay.
using BeforeKey = std::function<void(std::size_t next)>;

// The recording's events in order.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // The next event, none at the end.
  virtual const Event* peek() = 0;
  virtual void take() = 0;
};

// Plays the recording over `view` (which shows the screens; its keys are not used). Throws
// Mismatch where the game and the recording part; whatever beforeKey throws goes on, and so
// does NotARecording from a source that finds a bad line.
RunResult runReplay(const Header& header, EventSource& events, console::Terminal& view,
                    const BeforeKey& beforeKey);
// The same over the events of a whole recording.
RunResult runReplay(const Cast& cast, console::Terminal& view, const BeforeKey& beforeKey);

// A terminal that shows nothing and sleeps not at all.
class NoTerminal : public console::Terminal {
 public:
  void show(const console::Screen&) override {}
  console::Key waitKey() override { return {}; }
  void beep() override {}
  void sleep(std::chrono::milliseconds) override {}
};

}  // namespace recording
