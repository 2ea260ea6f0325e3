// The bytes that a terminal sends for typed characters, turned into characters. Whatever the
// bytes, nothing is lost and nothing is taken from the next key: a sequence that cannot be a
// character (a byte that begins none, a beginning cut short) becomes one U+FFFD, a character
// that the game refuses as it refuses any other outside its set, and the byte that broke the
// sequence starts afresh. A broken sequence is its longest beginning that could still have been
// a character, as Unicode recommends, so E9 E9 E9 is three refused keys and E9 "2" is one and
// the digit. Pure: the backend says when nothing more arrived in time.
#pragma once

#include <string>
#include <string_view>

namespace wire {

inline constexpr char32_t kRefusedCharacter = 0xFFFD;

class Utf8Decoder {
 public:
  // Takes the next byte; appends the characters it completes: none, one, or two (a broken
  // sequence and the byte after it).
  void feed(unsigned char byte, std::u32string& out);
  // Nothing more came in time: a character begun is broken.
  void finish(std::u32string& out);
  // A character has begun and waits for the rest of its bytes.
  bool pending() const { return needed_ > 0; }

 private:
  void begin(unsigned char byte, std::u32string& out);

  char32_t value_ = 0;
  int needed_ = 0;  // continuation bytes still to come
  // The range of the next continuation byte: narrower after some first bytes, so that a
  // character is never encoded longer than it needs and never names a surrogate or a code
  // beyond U+10FFFF.
  unsigned char lowest_ = 0x80;
  unsigned char highest_ = 0xBF;
};

// A whole text of UTF-8 (a line of the program's own, a key's text), as the decoder reads it
// when nothing more comes after it: a broken sequence anywhere is one kRefusedCharacter.
std::u32string decodeUtf8(std::string_view text);

}  // namespace wire
