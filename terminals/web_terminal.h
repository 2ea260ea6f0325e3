// The browser's terminal: the screen model drawn into the page's 80 x 25 screen element, and
// the page's keyboard events turned into the game's keys by the same mapping as in a terminal.
// Built only for the browser edition; the page's side lives in web/ (library.js, page.js).
#pragma once

#include <array>
#include <cstdint>
#include <chrono>
#include <optional>
#include <string>

#include "wire/key_mapping.h"
#include "console/terminal.h"
#include "terminals/backend.h"

namespace terminals {

class WebTerminal : public Terminal {
 public:
  // Tells the page how to read the cells it is sent.
  WebTerminal();
  // Sends only the rows that changed since the last show; the first show sends all of them.
  void show(const Screen& screen) override;
  // Takes the keys the page queued, in the order typed; with none queued the program sleeps
  // until the next one arrives, without running any script meanwhile.
  Key waitKey() override;
  void beep() override;
  void sleep(std::chrono::milliseconds duration) override;
  // Forgets the keys the page queued that no wait has taken yet.
  void dropTypedKeys() override;

  // The next key, if one comes within the time (a replay's wait).
  std::optional<Key> keyWithin(std::chrono::milliseconds timeout);
  // The line below the screen (a replay's status); empty hides it.
  void setStatusLine(const std::string& line);
  // A recording that the player dropped on the page, taken from the page (none: none came).
  // While one waits, every wait for a key ends the session (console::SessionEnded), so that
  // the program plays it.
  static std::optional<std::string> takeDropped();
  // Whether a recording dropped on the page waits to be taken.
  static bool recordingDropped();

  // The program has ended: the page says so, with the seed that plays the run again, and
  // offers to start again; returns when the player asks for it. Keys typed meanwhile go nowhere.
  // A run of a daily galaxy is played again by its day (YYYY-MM-DD), when `day` gives one.
  void waitForRestart(std::uint32_t seed, const std::string& day = {});

 private:
  // The next event that the page queued, if any.
  static std::optional<wire::InputEvent> nextInput();
  // The next key, or nothing once the deadline (if any) has passed.
  std::optional<Key> keyBy(std::optional<std::chrono::steady_clock::time_point> deadline);

  wire::KeyMapping keys_;
  // What the page shows now: each cell's glyph (UTF-16, all in the basic plane) and its
  // attribute byte (console::attributeByte).
  std::array<std::uint16_t, kRows * kCols> glyphs_{};
  std::array<std::uint8_t, kRows * kCols> attrs_{};
  bool shownOnce_ = false;
};

}  // namespace terminals
