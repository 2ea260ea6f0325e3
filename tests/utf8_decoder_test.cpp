// Typed bytes to characters: UTF-8 as it should be, and every way of breaking it, none of
// which loses the key after it.
#include "wire/utf8_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/glyphs.h"
#include "wire/key_mapping.h"

namespace {

using wire::kRefusedCharacter;
using wire::Utf8Decoder;

constexpr char32_t kBad = kRefusedCharacter;

// The characters of the bytes, then of nothing more arriving: the bytes as a whole text.
std::u32string decode(const std::string& bytes) { return wire::decodeUtf8(bytes); }

struct Case {
  const char* what;
  std::string bytes;
  std::u32string characters;
};

TEST(Utf8Decoder, DecodesCharactersAndRefusesBrokenSequencesOneByOne) {
  const std::vector<Case> cases = {
      {"plain text", "x2\r", U"x2\r"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80", U"\u00E9\u2591\U0001F600"},
      {"the highest character", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      {"a first byte followed by another first byte", "\xE9\xE9\xE9", {kBad, kBad, kBad}},
      {"a broken character does not take the digit after it", "\xE9" "2", {kBad, U'2'}},
      {"a character cut short after two of three bytes", "\xE2\x96" "2", {kBad, U'2'}},
      {"a continuation byte alone", "\x80\xBF", {kBad, kBad}},
      {"bytes that begin nothing", "\xC0\xC1\xF5\xFF" "a", {kBad, kBad, kBad, kBad, U'a'}},
      {"a longer form than needed", "\xE0\x80\xAF", {kBad, kBad, kBad}},
      {"a surrogate", "\xED\xA0\x80", {kBad, kBad, kBad}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},
      {"a beginning then nothing more", "\xE9", {kBad}},
      {"a broken one then a whole one", "\xC3\xC3\xA9", {kBad, U'\u00E9'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.characters) << c.what;
}

TEST(Utf8Decoder, WaitsForTheRestOfACharacterUntilToldNothingMoreCame) {
  Utf8Decoder decoder;
  std::u32string out;
  decoder.feed(0xE2, out);
  decoder.feed(0x96, out);
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(out.empty());
  decoder.feed(0x91, out);  // the last byte may come much later over a slow line
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(out, U"\u2591");
  decoder.finish(out);  // nothing begun: nothing more
  EXPECT_EQ(out, U"\u2591");
}

// Any bytes at all: every plain character among them comes through, in order, and there are
// never more characters than bytes; what an encoder writes comes back as it was.
TEST(Utf8Decoder, RandomBytesLoseNoPlainCharacterAndEncodedTextComesBackWhole) {
  std::mt19937 random(16);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    std::u32string plain;
    for (int i = 0; i < 64; ++i) {
      const unsigned char b = static_cast<unsigned char>(random() & 0xFF);
      bytes += static_cast<char>(b);
      if (b < 0x80) plain += b;
    }
    std::u32string got;
    for (const char32_t c : decode(bytes)) {
      if (c < 0x80) got += c;
    }
    EXPECT_EQ(got, plain) << "round " << round;
    EXPECT_LE(decode(bytes).size(), bytes.size());

    std::u32string text;
    std::string encoded;
    for (int i = 0; i < 16; ++i) {
      // The game's encoder writes the characters of the PC glyphs, all below U+10000.
      char32_t c = static_cast<char32_t>(random() % 0x10000);
      if (c >= 0xD800 && c <= 0xDFFF) c = U'?';
      text += c;
      console::appendUtf8(encoded, c);
    }
    EXPECT_EQ(decode(encoded), text) << "round " << round;
  }
}

// What the game makes of a broken character: a key without a code, refused like any other
// character outside its set.
TEST(Utf8Decoder, ABrokenCharacterIsTheZeroCharacterForTheGame) {
  wire::KeyMapping keys;
  const std::optional<console::Key> key = keys.feed(wire::InputEvent::typed(kRefusedCharacter));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->code, 0);
  EXPECT_EQ(key->special, console::Special::kOther);
}

}  // namespace
