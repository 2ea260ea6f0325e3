// The seam between the console and a real or scripted terminal. A backend shows the screen
// model and delivers keys; it owns nothing of the game.
#pragma once

#include <chrono>

#include "console/screen.h"

namespace console {

// Keys without a character code that the line editor understands; every other such key is
// kOther. They all reach readKey as the zero character.
enum class Special { kNone, kLeft, kRight, kHome, kEnd, kInsert, kDelete, kOther };

struct Key {
  unsigned char code = 0;  // the character code; 0 for a key without one
  Special special = Special::kNone;

  static Key character(unsigned char c) { return Key{c, Special::kNone}; }
  static Key special_key(Special s) { return Key{0, s}; }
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
