// The keys of an xterm both ways: every key of the game goes into bytes that read back as the
// same key through the backend's own decoding, and the other spellings that terminals send for
// the named keys read as those keys.
#include "wire/key_bytes.h"

#include <gtest/gtest.h>

namespace {

using console::Key;
using console::Special;

bool same(const Key& a, const Key& b) { return a.code == b.code && a.special == b.special; }

TEST(KeyBytes, EveryKeyOfTheGameReadsBackAsItself) {
  std::vector<Key> keys;
  for (int c = 0; c < 256; ++c) {
    if (c == 127) continue;  // DEL is Backspace, as the terminal sends it
    keys.push_back(Key::character(static_cast<unsigned char>(c)));
  }
  for (Special s : {Special::kLeft, Special::kRight, Special::kHome, Special::kEnd,
                    Special::kInsert, Special::kDelete, Special::kOther}) {
    keys.push_back(Key::special_key(s));
  }
  for (const Key& key : keys) {
    const std::vector<Key> back = wire::keysOf(wire::xtermKey(key));
    ASSERT_EQ(back.size(), 1u) << int(key.code) << " " << int(key.special);
    EXPECT_TRUE(same(back[0], key)) << int(key.code) << " " << int(key.special);
  }
}

TEST(KeyBytes, TerminalsSpellingsAndBrokenBytesReadAsATerminalWould) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\x1bOD\x1b[1~\x1b[4~", {Key::special_key(Special::kLeft), Key::special_key(Special::kHome),
                                Key::special_key(Special::kEnd)}},
      {"\x1b", {Key::character(27)}},
      {"\x1b[15~", {Key::special_key(Special::kOther)}},   // F5: a key without a character
      {"\x7f\b\r", {Key::character(8), Key::character(8), Key::character(13)}},
      {"a\xff\xc3(b", {Key::character('a'), Key::character('('), Key::character('b')}},  // no UTF-8
      {"\xe2\x96\x88", {Key::character(219)}},  // the full block of the PC set
      {"\xe2\x82\xac", {Key::special_key(Special::kOther)}},  // the euro sign has no PC code
  };
  for (const Case& c : cases) {
    const std::vector<Key> keys = wire::keysOf(c.bytes);
    ASSERT_EQ(keys.size(), c.keys.size()) << c.bytes;
    for (std::size_t k = 0; k < keys.size(); ++k) EXPECT_TRUE(same(keys[k], c.keys[k])) << c.bytes << " " << k;
  }
}

}  // namespace
