// How the PC character set's bytes look on a modern terminal: the Unicode glyph of every code
// (control codes included, since help lines and echoed keys can put them on the screen), a
// plain ASCII mark for terminals without Unicode, and the way back for typed characters.
#pragma once

#include <string>

namespace console {

// The glyph of a PC character; the zero character is a blank.
char32_t pcGlyph(unsigned char code);
// A printable ASCII stand-in for terminals without Unicode.
char asciiMark(unsigned char code);
// The PC character of a typed Unicode character, or -1 when it has none.
int pcCode(char32_t glyph);
// Appends a glyph of the PC character set (all of them below U+10000) in UTF-8.
void appendUtf8(std::string& out, char32_t glyph);

}  // namespace console
