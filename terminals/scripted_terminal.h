// A terminal for tests and headless play: keys come from a script, the screen is kept for
// inspection, beeps and pauses are counted and nothing sleeps. Running out of keys throws
// ScriptExhausted, so a test that expects fewer waits than the game makes fails at once
// instead of hanging; after hangUp() it ends the session as a terminal that has gone does. A
// scripted key counts as typed when the game waits for it, unless it was typed ahead
// (typeAhead): those are the keys that dropTypedKeys forgets.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "terminals/backend.h"

namespace terminals {

class ScriptExhausted : public std::logic_error {
 public:
  ScriptExhausted() : std::logic_error("the scripted terminal has no key left") {}
};

class ScriptedTerminal : public Terminal {
 public:
  ScriptedTerminal() = default;
  explicit ScriptedTerminal(std::string_view keys) { type(keys); }

  // Queues one key per character ("\r" is Enter, "\x1b" Escape).
  ScriptedTerminal& type(std::string_view keys);
  ScriptedTerminal& press(Key key);
  ScriptedTerminal& press(Special special) { return press(Key::special_key(special)); }
  // Queues keys typed before the game asks for them, as during a pause.
  ScriptedTerminal& typeAhead(std::string_view keys);

  // The terminal goes away once the keys queued so far are used up: the next wait ends the
  // session as a hang-up does.
  ScriptedTerminal& hangUp() {
    hangUp_ = true;
    return *this;
  }

  std::size_t keysLeft() const { return keys_.size(); }
  int beeps() const { return beeps_; }
  int pauses() const { return static_cast<int>(pauses_.size()); }
  const std::vector<std::chrono::milliseconds>& pauseLengths() const { return pauses_; }
  // The screen as it was shown at each wait for a key, when recording is on.
  const std::vector<Screen>& waits() const { return waits_; }
  void recordWaits(bool on) { record_ = on; }
  // Called with the screen at every wait for a key, before the key is taken. A test can use it
  // to look at a page that the game clears afterwards, or to feed keys as it goes.
  void onWait(std::function<void(const Screen&)> hook) { hook_ = std::move(hook); }

  void show(const Screen& screen) override { last_ = screen; }
  Key waitKey() override;
  void beep() override { ++beeps_; }
  void sleep(std::chrono::milliseconds duration) override { pauses_.push_back(duration); }
  // Forgets the keys typed ahead that are next in the queue.
  void dropTypedKeys() override;

  const Screen& lastShown() const { return last_; }

 private:
  struct Scripted {
    Key key;
    bool ahead = false;  // typed before the game asked
  };
  std::deque<Scripted> keys_;
  std::vector<std::chrono::milliseconds> pauses_;
  std::vector<Screen> waits_;
  std::function<void(const Screen&)> hook_;
  Screen last_;
  int beeps_ = 0;
  bool record_ = false;
  bool hangUp_ = false;
};

}  // namespace terminals
