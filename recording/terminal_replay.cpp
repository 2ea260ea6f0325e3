// The replay in the terminal.
#include "recording/terminal_replay.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "recording/replay_run.h"
#include "recording/verify.h"

namespace recording {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr double kSlowest = 0.25;
constexpr double kFastest = 64;

// The player asked to end the replay.
struct Quit {};
// The player asked to go back: the game is played again from the start, fast up to the event.
struct Restart {
  // An index into the recording's events; 0 is the very start.
  std::size_t to;
};

// The player's terminal as the game's view: nothing is shown or paused while the replay runs
// fast to a marker.
class View : public console::Terminal {
 public:
  explicit View(ReplayTerminal& terminal) : terminal_(terminal) {}
  void show(const console::Screen& screen) override {
    // Kept even while nothing is shown, so that catchUp can put up the latest screen once the fast
    // run ends.
    last_ = screen;
    if (!fast) terminal_.show(screen);
  }
  console::Key waitKey() override { return {}; }
  void beep() override {
    if (!fast) terminal_.beep();
  }
  void sleep(milliseconds duration) override {
    // Whole milliseconds, rounded down: a pause of 100 ms takes 1 ms at speed 64 and 400 ms at a
    // quarter.
    if (!fast) terminal_.sleep(milliseconds(static_cast<long long>(static_cast<double>(duration.count()) / speed)));
  }
  void catchUp() { terminal_.show(last_); }

  bool fast = false;
  double speed = 1;

 private:
  ReplayTerminal& terminal_;
  console::Screen last_;
};

// The speed starts at 1 and only doubles or halves, so it is an exact power of two: comparing with
// == is reliable, and from 1 up "%.0f" loses no fraction.
std::string speedText(double speed) {
  if (speed == 0.25) return "\xC2\xBC";
  if (speed == 0.5) return "\xC2\xBD";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f", speed);
  return text;
}

}  // namespace

std::string statusLine(std::uint64_t at, std::uint64_t length, double speed, bool paused) {
  return "replay " + clockText(at) + " / " + clockText(length) + "  \xC3\x97 " + speedText(speed) +
         (paused ? "  paused" : "");
}

std::optional<Cast> castToPlay(const std::optional<std::string>& bytes,
                               const std::string& unreadable, std::string& refusal) {
  const VerifyLimits limits;
  try {
    if (!bytes) {
      throw NotARecording(unreadable.empty() ? "cannot be read" : "cannot be read (" + unreadable + ")");
    }
    return readCast(*bytes, {limits.maxBytes, limits.maxKeys});
  } catch (const NotARecording& e) {
    refusal = e.what();
    return std::nullopt;
  }
}

int playInTerminal(const Cast& cast, ReplayTerminal& terminal, std::string& message) {
  const std::vector<Event>& events = cast.events;
  const std::uint64_t length = events.empty() ? 0 : events.back().millis;
  std::vector<std::size_t> markers;
  for (std::size_t k = 0; k < events.size(); ++k) {
    // Pushed in rising order of index, which the binary searches for "]" and "[" rely on.
    if (events[k].type == 'm') markers.push_back(k);
  }
  View view(terminal);
  bool paused = false;
  std::size_t fastTo = 0;
  std::uint64_t shownAt = 0;  // the recording's time of the last key played
  Clock::time_point keyTime = Clock::now();
  // The status line, in the replay's own characters (the PC set has no "×").
  auto showStatus = [&] { terminal.status(statusLine(shownAt, length, view.speed, paused)); };

  const BeforeKey beforeKey = [&](std::size_t next) {
    // Returning at once lets the key be played without a wait; the fast run stops at the first key
    // whose event index is fastTo or more.
    if (next < fastTo) return;
    if (view.fast) {
      view.fast = false;
      view.catchUp();
      keyTime = Clock::now();
      shownAt = next > 0 ? events[next - 1].millis : 0;
    }
    // The inner min keeps the unsigned subtraction from wrapping when the key's time is before
    // shownAt: the gap is then 0. A key at 5000 ms after one at 3200 ms gives 1800 ms, unless the
    // idle limit is shorter.
    const std::uint64_t gap = std::min<std::uint64_t>(
        events[next].millis - std::min(events[next].millis, shownAt), kIdleTimeLimit * 1000ull);
    for (;;) {
      showStatus();
      std::optional<console::Key> key;
      if (paused) {
        key = terminal.keyWithin(milliseconds(1000));
      } else {
        // Counted from the last key, so the time that the game's own pauses took is part of the
        // gap. It is worked out again on each pass, so a new speed counts at once: with a gap of
        // 1800 ms, 600 ms gone and speed 1 doubled, the key is due at 900 ms, 300 ms from now.
        const auto due = keyTime + milliseconds(static_cast<long long>(static_cast<double>(gap) / view.speed));
        const auto left = std::chrono::duration_cast<milliseconds>(due - Clock::now());
        if (left.count() <= 0) break;
        key = terminal.keyWithin(left);
      }
      if (!key) continue;
      const unsigned char c = key->code;
      if (c == 'q' || c == 'Q' || c == 27) throw Quit{};
      if (c == ' ') {
        paused = !paused;
        // Time spent paused must not count as waiting; after resuming, the whole gap runs again.
        keyTime = Clock::now();
      } else if (paused && (c == '.' || key->special == console::Special::kRight)) {
        // Leaves paused set, so the next call waits here again after this one key.
        break;
      } else if (c == '+') {
        view.speed = std::min(kFastest, view.speed * 2);
      } else if (c == '-') {
        view.speed = std::max(kSlowest, view.speed / 2);
      } else if (c == ']') {
        const auto after = std::upper_bound(markers.begin(), markers.end(), next);
        if (after == markers.end()) continue;
        fastTo = *after;
        view.fast = true;
        return;
      } else if (c == '[') {
        // The marker before the one just passed, so that a second press goes further back.
        auto before = std::lower_bound(markers.begin(), markers.end(), next);
        std::size_t to = 0;
        if (before != markers.begin()) {
          --before;
          // With markers at 10 and 40, a press at event 60 goes to 40, but at event 41, just 1
          // past it, to 10. The first marker has none before it and is taken itself.
          if (before != markers.begin() && next - *before <= 2) --before;
          to = *before;
        }
        throw Restart{to};
      }
    }
    shownAt = events[next].millis;
    keyTime = Clock::now();
  };

  for (;;) {
    try {
      // Fast only towards a marker: a restart from 0 shows its screens from the first one.
      view.fast = fastTo > 0;
      runReplay(cast, view, beforeKey);
      break;
    } catch (const Restart& r) {
      fastTo = r.to;
      continue;
    } catch (const Quit&) {
      return 0;
    } catch (const Mismatch& m) {
      message = m.what();
      return 1;
    }
  }
  // The end: the last screen stays until the player ends the replay.
  if (view.fast) view.catchUp();
  shownAt = length;
  for (;;) {
    terminal.status(statusLine(shownAt, length, view.speed, false) + "  ended: q ends");
    const std::optional<console::Key> key = terminal.keyWithin(milliseconds(60000));
    if (key && (key->code == 'q' || key->code == 'Q' || key->code == 27 || key->code == 13)) break;
  }
  return 0;
}

}  // namespace recording
