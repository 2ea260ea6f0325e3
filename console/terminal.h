// The seam between the console and a real or scripted terminal. A backend shows the screen
// model and delivers keys; it owns nothing of the game.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "console/screen.h"

namespace console {

// Keys without a character code that the line editor understands; every other such key is
// kOther. They all reach readKey as the zero character.
enum class Special { kNone, kLeft, kRight, kHome, kEnd, kInsert, kDelete, kOther };

// The keys without a character of their own that a backend knows by name, whatever it calls
// them (curses its key codes, the browser its key names). The line editor's keys, Backspace
// and Enter are keys of the game; any other is the zero character to the game and keeps its
// name only to be shown (the terminal check page). kOther: a key that the backend cannot name.
enum class NamedKey {
  kLeft, kRight, kHome, kEnd, kInsert, kDelete, kBackspace, kEnter,
  kUp, kDown, kPageUp, kPageDown,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kOther,
};

// The name of a named key as the game shows it: "Left", "Page Up", "F1"; empty for kOther.
inline std::string_view keyName(NamedKey key) {
  static constexpr std::string_view kNames[] = {
      "Left", "Right", "Home", "End", "Insert", "Delete", "Backspace", "Enter",
      "Up", "Down", "Page Up", "Page Down",
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
      "",
  };
  static_assert(std::size(kNames) == static_cast<std::size_t>(NamedKey::kOther) + 1);
  return kNames[static_cast<std::size_t>(key)];
}

struct Key {
  unsigned char code = 0;  // the character code; 0 for a key without one
  Special special = Special::kNone;
  // The key that the zero character (kOther) came from, where the backend could name it.
  NamedKey named = NamedKey::kOther;

  static Key character(unsigned char c) { return Key{c, Special::kNone}; }
  static Key special_key(Special s) { return Key{0, s}; }
  // A key that the game takes as the zero character, by its name.
  static Key other(NamedKey named) { return Key{0, Special::kOther, named}; }
};

// The player ended the program from the keyboard (Ctrl-C) or the terminal went away (hang-up,
// end of input, a termination signal). Not a failure of the game: it unwinds to main, which
// restores the terminal and ends the process with status().
class SessionEnded : public std::runtime_error {
 public:
  SessionEnded(const char* why, int status, int signalNumber = 0, bool keepsPage = false,
               bool terminalGone = false)
      : std::runtime_error(why),
        status_(status),
        signal_(signalNumber),
        keepsPage_(keepsPage),
        gone_(terminalGone) {}
  int status() const noexcept { return status_; }
  // The signal that ended the session, 0 for none; main ends the process by it again once the
  // terminal is restored, so that the parent sees how the program ended.
  int signalNumber() const noexcept { return signal_; }
  // True when the last page should stay on the terminal, as after a normal end (Ctrl-C).
  bool keepsPage() const noexcept { return keepsPage_; }
  // The player's terminal has gone: a hang-up signal, or the end of its input.
  bool hungUp() const noexcept { return gone_ || signal_ == SIGHUP; }

 private:
  int status_;
  int signal_;
  bool keepsPage_;
  bool gone_;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the screen model visible as it is now; called before every wait.
  virtual void show(const Screen& screen) = 0;
  // Blocks until the player presses a key.
  virtual Key waitKey() = 0;
  virtual void beep() = 0;
  // A real pause (the torpedo trace, the losing page); a scripted terminal skips it.
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  // Forgets the keys typed so far that no wait has taken yet; a backend that holds none has
  // nothing to do.
  virtual void dropTypedKeys() {}
};

}  // namespace console
