// The keyboard's events to the game's keys, as every backend feeds them.
#include "wire/key_mapping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wire::InputEvent;
using console::Key;
using wire::KeyMapping;
using wire::NamedKey;
using console::Special;

// Events written compactly: a character, a named key, or "nothing more arrived".
InputEvent ch(char32_t c) { return InputEvent::typed(c); }
InputEvent named(NamedKey k) { return InputEvent::key(k); }
// Ends the wait after an Escape: {27} alone yields no key and stays pending, while {27, kQuiet}
// yields code 27. With nothing pending it yields no key at all.
const InputEvent kQuiet = InputEvent::nothingMore();
constexpr char32_t kEsc = 27;

Key code(unsigned char c) { return Key::character(c); }
Key special(Special s) { return Key::special_key(s); }
const Key kZero = Key::special_key(Special::kOther);

// Gives one event per code point and adds no kQuiet, so text that stops inside a sequence leaves
// the mapping pending. In these literals a hex escape takes in every hex digit that follows it, so
// a letter from a to f straight after \x1b would become part of the number.
std::vector<InputEvent> chars(const std::u32string& text) {
  std::vector<InputEvent> events;
  for (char32_t c : text) events.push_back(ch(c));
  return events;
}

// Lets a row put kQuiet or a named key before, between or after runs of text, which chars() cannot
// express. The left operand is taken by value, so the caller's list is not changed.
std::vector<InputEvent> operator+(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* what;
  std::vector<InputEvent> events;
  // Can be shorter than events, since an event may give no key.
  std::vector<Key> keys;  // in the order the mapping gives them
  bool pendingAfter = false;
};

// Gives keys a text form so that a failed comparison prints something readable. The number is the
// code for a character key, so '7' starts with "code 55", and the Special otherwise; the name is
// added in both cases, so it is compared too.
std::string describe(const Key& k) {
  return (k.special == Special::kNone ? "code " + std::to_string(k.code)
                                      : "special " + std::to_string(static_cast<int>(k.special))) +
         " " + std::string(console::keyName(k.named));
}

TEST(KeyMapping, TurnsEventsIntoTheGamesKeys) {
  // The last two rows fix the length limit from both sides: after Escape and [, 31 digits give no
  // key and leave the sequence open, while the 32nd closes it as one zero character, so the 2 that
  // follows is read as a key of its own.
  const std::vector<Case> cases = {
      {"a letter and a digit", chars(U"x7"), {code('x'), code('7')}},
      {"control keys as their codes", chars(U"\x01\x07\x09\x13\x1c"),
       {code(1), code(7), code(9), code(19), code(28)}},
      {"Enter as a character or by name", {ch(13), named(NamedKey::kEnter)}, {code(13), code(13)}},
      {"Backspace by name and DEL are both code 8", {named(NamedKey::kBackspace), ch(127)},
       {code(8), code(8)}},
      {"the line editor's keys",
       {named(NamedKey::kLeft), named(NamedKey::kRight), named(NamedKey::kHome),
        named(NamedKey::kEnd), named(NamedKey::kInsert), named(NamedKey::kDelete)},
       {special(Special::kLeft), special(Special::kRight), special(Special::kHome),
        special(Special::kEnd), special(Special::kInsert), special(Special::kDelete)}},
      {"any other named key is the zero character", {named(NamedKey::kOther)}, {kZero}},
      {"...and keeps its name", {named(NamedKey::kUp), named(NamedKey::kPageDown),
                                 named(NamedKey::kF1), named(NamedKey::kF12)},
       {Key::other(NamedKey::kUp), Key::other(NamedKey::kPageDown), Key::other(NamedKey::kF1),
        Key::other(NamedKey::kF12)}},
      {"PC characters typed as Unicode come as their codes", chars(U"\u00E9\u2591\u00A0"),
       {code(130), code(176), code(255)}},
      {"a character outside the PC set is the zero character", chars(U"\u20AC"), {kZero}},
      {"nothing more alone gives nothing", {kQuiet}, {}},
      {"Escape waits for what follows", {ch(kEsc)}, {}, true},
      {"Escape alone", {ch(kEsc), kQuiet}, {code(27)}},
      {"Escape alone twice", {ch(kEsc), kQuiet, ch(kEsc), kQuiet}, {code(27), code(27)}},
      {"Alt with a letter", {ch(kEsc), ch('x'), ch('y')}, {kZero, code('y')}},
      {"Escape twice at once is one key", {ch(kEsc), ch(kEsc), kQuiet}, {kZero}},
      {"Escape then a named key is one key", {ch(kEsc), named(NamedKey::kLeft), ch('a')},
       {kZero, code('a')}},
      {"an unknown sequence is swallowed up to its final character",
       chars(U"\x1b[1;5Cy"), {kZero, code('y')}},
      {"Escape O with its final character", chars(U"\x1bOPz"), {kZero, code('z')}},
      {"a sequence cut short by nothing more", chars(U"\x1b[12") + std::vector{kQuiet} + chars(U"3"),
       {kZero, code('3')}},
      {"a sequence cut short by a named key", chars(U"\x1b[") + std::vector{named(NamedKey::kHome)},
       {kZero}},
      {"Ctrl-C inside a sequence is part of it", chars(U"\x1b[\x03~"), {kZero}},
      {"a sequence without an end stops after 32 characters",
       chars(U"\x1b[" + std::u32string(32, U'1') + U"2"), {kZero, code('2')}},
      {"31 characters are still inside the sequence",
       chars(U"\x1b[" + std::u32string(31, U'1')), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new mapping for each row, because an Escape left pending by one row would change how the
    // next row's first event is read.
    KeyMapping mapping;
    std::vector<Key> got;
    for (const InputEvent& e : c.events) {
      if (auto key = mapping.feed(e)) got.push_back(*key);
    }
    std::vector<std::string> gotText, wantText;
    for (const Key& k : got) gotText.push_back(describe(k));
    for (const Key& k : c.keys) wantText.push_back(describe(k));
    EXPECT_EQ(gotText, wantText);
    // Tells apart rows that give no keys: kQuiet alone leaves nothing pending, a lone Escape does.
    EXPECT_EQ(mapping.pending(), c.pendingAfter);
  }
}

}  // namespace
