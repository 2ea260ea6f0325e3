// What the game does with the keyboard's input, whichever backend reads it: a backend decodes
// its own input (curses its escape sequences and UTF-8, the browser its keyboard events) into
// events, and this mapping turns them into the game's keys. It has no terminal and no clock:
// the backend says when nothing more arrived in time after an Escape.
#pragma once

#include <optional>

#include "console/terminal.h"

namespace wire {

// A key that the backend knows by name rather than by a character.
using console::NamedKey;

struct InputEvent {
  enum class Kind {
    kCharacter,    // a typed character, as Unicode
    kNamed,        // a key without a character of its own
    kNothingMore,  // no more input arrived right after the last event
  };
  Kind kind = Kind::kNothingMore;
  char32_t character = 0;
  NamedKey named = NamedKey::kOther;

  static InputEvent typed(char32_t c) { return {Kind::kCharacter, c, NamedKey::kOther}; }
  static InputEvent key(NamedKey k) { return {Kind::kNamed, 0, k}; }
  static InputEvent nothingMore() { return {}; }
};

class KeyMapping {
 public:
  // Takes the next event; returns the game's key once the events so far make one.
  std::optional<console::Key> feed(const InputEvent& event);
  // True after an Escape or inside what follows it: the backend must feed the next event at
  // once, or nothingMore() when none is there.
  bool pending() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kAfterEscape, kSequence };
  std::optional<console::Key> idle(const InputEvent& event);

  State state_ = State::kIdle;
  int swallowed_ = 0;  // characters of the sequence after "Escape [" or "Escape O" so far
};

}  // namespace wire
