// The keys of an xterm, both ways.
#include "wire/key_bytes.h"

#include <optional>

#include "console/glyphs.h"
#include "wire/key_mapping.h"

namespace wire {

using console::Key;
using console::Special;

std::string xtermKey(const Key& key) {
  switch (key.special) {
    case Special::kLeft:
      return "\x1b[D";
    case Special::kRight:
      return "\x1b[C";
    case Special::kHome:
      return "\x1b[H";
    case Special::kEnd:
      return "\x1b[F";
    case Special::kInsert:
      return "\x1b[2~";
    case Special::kDelete:
      return "\x1b[3~";
    case Special::kOther:
      return "\x1bOP";
    case Special::kNone:
      break;
  }
  if (key.code == 8) return "\x7f";
  std::string out;
  if (key.code < 128) {
    out += static_cast<char>(key.code);
  } else {
    console::appendUtf8(out, console::pcGlyph(key.code));
  }
  return out;
}

namespace {

// The named keys of xterm's sequences that the curses backend gets as key codes.
std::optional<NamedKey> namedSequence(std::string_view s) {
  if (s == "\x1b[D" || s == "\x1bOD") return NamedKey::kLeft;
  if (s == "\x1b[C" || s == "\x1bOC") return NamedKey::kRight;
  if (s == "\x1b[H" || s == "\x1bOH" || s == "\x1b[1~") return NamedKey::kHome;
  if (s == "\x1b[F" || s == "\x1bOF" || s == "\x1b[4~") return NamedKey::kEnd;
  if (s == "\x1b[2~") return NamedKey::kInsert;
  if (s == "\x1b[3~") return NamedKey::kDelete;
  if (s == "\x1bOM") return NamedKey::kEnter;
  return std::nullopt;
}

// One UTF-8 character at `at`: its code and length, or a length of 0 when the bytes are no
// character.
std::pair<char32_t, std::size_t> utf8At(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || at + n > s.size()) return {0, 0};
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cont = static_cast<unsigned char>(s[at + k]);
    if ((cont >> 6) != 2) return {0, 0};
    c = (c << 6) | (cont & 0x3F);
  }
  // Overlong forms, surrogates and codes beyond Unicode are no characters.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, n};
}

}  // namespace

std::vector<Key> keysOf(std::string_view bytes) {
  std::vector<Key> keys;
  KeyMapping mapping;
  auto take = [&](const InputEvent& event) {
    if (auto key = mapping.feed(event)) keys.push_back(*key);
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes[at] == '\x1b' && !mapping.pending()) {
      // The sequences that curses knows by name come as their key.
      bool named = false;
      for (std::size_t n : {3, 4}) {
        if (at + n > bytes.size()) continue;
        if (auto k = namedSequence(bytes.substr(at, n))) {
          take(InputEvent::key(*k));
          at += n;
          named = true;
          break;
        }
      }
      if (named) continue;
    }
    const auto [c, n] = utf8At(bytes, at);
    if (n == 0) {
      ++at;
      continue;
    }
    take(InputEvent::typed(c));
    at += n;
  }
  while (mapping.pending()) take(InputEvent::nothingMore());
  return keys;
}

}  // namespace wire
