// The keyboard's events to the game's keys.
//
// Escape alone is Escape. Followed at once by more, it is Alt with a key, or a sequence that the
// backend did not know: one key without a character code, whose rest is swallowed. A sequence
// ("Escape [" or "Escape O" and what follows) ends with its final character (@ to ~), with the
// end of what arrived at once, or after 32 characters, so that a broken one cannot eat the
// player's next keys for ever.
#include "wire/key_mapping.h"

#include "console/glyphs.h"

namespace wire {

using console::Key;
using console::Special;
using console::pcCode;

namespace {

constexpr int kLongestSequence = 32;

const Key kOther = Key::special_key(Special::kOther);

Key forNamed(NamedKey k) {
  switch (k) {
    case NamedKey::kLeft:
      return Key::special_key(Special::kLeft);
    case NamedKey::kRight:
      return Key::special_key(Special::kRight);
    case NamedKey::kHome:
      return Key::special_key(Special::kHome);
    case NamedKey::kEnd:
      return Key::special_key(Special::kEnd);
    case NamedKey::kInsert:
      return Key::special_key(Special::kInsert);
    case NamedKey::kDelete:
      return Key::special_key(Special::kDelete);
    case NamedKey::kBackspace:
      return Key::character(8);
    case NamedKey::kEnter:
      return Key::character(13);
    default:
      break;
  }
  // Any other is the zero character; its name goes with it.
  return Key::other(k);
}

Key forCharacter(char32_t c) {
  if (c == 127) return Key::character(8);  // most terminals send DEL for Backspace
  if (c < 128) return Key::character(static_cast<unsigned char>(c));
  // A character of the PC set typed as its Unicode glyph comes through as its code.
  const int code = pcCode(c);
  if (code > 0) return Key::character(static_cast<unsigned char>(code));
  return kOther;
}

}  // namespace

std::optional<console::Key> KeyMapping::idle(const InputEvent& event) {
  switch (event.kind) {
    case InputEvent::Kind::kNothingMore:
      return std::nullopt;
    case InputEvent::Kind::kNamed:
      return forNamed(event.named);
    case InputEvent::Kind::kCharacter:
      if (event.character == 27) {
        state_ = State::kAfterEscape;
        return std::nullopt;
      }
      return forCharacter(event.character);
  }
  return std::nullopt;
}

std::optional<console::Key> KeyMapping::feed(const InputEvent& event) {
  switch (state_) {
    case State::kIdle:
      return idle(event);
    case State::kAfterEscape:
      if (event.kind == InputEvent::Kind::kNothingMore) {
        state_ = State::kIdle;
        return Key::character(27);
      }
      if (event.kind == InputEvent::Kind::kCharacter &&
          (event.character == '[' || event.character == 'O')) {
        state_ = State::kSequence;
        swallowed_ = 0;
        return std::nullopt;
      }
      state_ = State::kIdle;
      return kOther;
    case State::kSequence:
      if (event.kind == InputEvent::Kind::kCharacter) {
        const bool final = event.character >= 0x40 && event.character <= 0x7E;
        if (!final && ++swallowed_ < kLongestSequence) return std::nullopt;
      }
      state_ = State::kIdle;
      return kOther;
  }
  return std::nullopt;
}

}  // namespace wire
