// How the PC character set's bytes look on a modern terminal: the Unicode glyph of every code
// (control codes included, since help lines and echoed keys can put them on the screen), a
// plain ASCII mark for terminals without Unicode, and the way back for typed characters.
#pragma once

namespace console {

// The glyph of a PC character; the zero character is a blank.
char32_t pcGlyph(unsigned char code);
// A printable ASCII stand-in for terminals without Unicode.
char asciiMark(unsigned char code);
// The PC character of a typed Unicode character, or -1 when it has none.
int pcCode(char32_t glyph);

}  // namespace console
