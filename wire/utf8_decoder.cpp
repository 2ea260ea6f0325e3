// Typed bytes to characters, by the well-formed sequences of UTF-8.
#include "wire/utf8_decoder.h"

namespace wire {

void Utf8Decoder::begin(unsigned char byte, std::u32string& out) {
  lowest_ = 0x80;
  highest_ = 0xBF;
  if (byte < 0x80) {
    out += static_cast<char32_t>(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    value_ = byte & 0x1F;
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    value_ = byte & 0x0F;
    needed_ = 2;
    if (byte == 0xE0) lowest_ = 0xA0;   // shorter forms of U+0000..U+07FF
    if (byte == 0xED) highest_ = 0x9F;  // the surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    value_ = byte & 0x07;
    needed_ = 3;
    if (byte == 0xF0) lowest_ = 0x90;   // shorter forms of U+0000..U+FFFF
    if (byte == 0xF4) highest_ = 0x8F;  // beyond U+10FFFF
  } else {
    // A continuation byte without a beginning, or a byte that UTF-8 never uses.
    out += kRefusedCharacter;
  }
}

void Utf8Decoder::feed(unsigned char byte, std::u32string& out) {
  if (needed_ == 0) {
    begin(byte, out);
    return;
  }
  if (byte < lowest_ || byte > highest_) {
    needed_ = 0;
    out += kRefusedCharacter;
    begin(byte, out);
    return;
  }
  value_ = (value_ << 6) | (byte & 0x3F);
  lowest_ = 0x80;
  highest_ = 0xBF;
  if (--needed_ == 0) out += value_;
}

void Utf8Decoder::finish(std::u32string& out) {
  if (needed_ == 0) return;
  needed_ = 0;
  out += kRefusedCharacter;
}

std::u32string decodeUtf8(std::string_view text) {
  Utf8Decoder decoder;
  std::u32string out;
  for (const char byte : text) decoder.feed(static_cast<unsigned char>(byte), out);
  decoder.finish(out);
  return out;
}

}  // namespace wire
