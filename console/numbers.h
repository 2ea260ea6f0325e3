// The two number formats in which every figure of the game is shown, and the reading of a
// number from text. Numbers are single-precision reals; the digits are taken from the exact
// value converted to 16 significant digits and then rounded half away from zero.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// Free format: sign character ("-" or a blank), then the digits, fixed or scientific, rounded
// to 7 significant digits; no trailing blank. numberText(1000) is " 1000", numberText(0.5) " .5".
std::string numberText(float x);

// The characters that a "#" field of the given pattern prints for x: right-aligned whole
// number, "%" in front when it does not fit. fieldText("##", -10) is "%-10".
std::string fieldText(std::string_view pattern, float x);

// Result of reading one number from a text by the rules of textNumber.
struct NumberScan {
  double value = 0;       // the value read, in double precision (0 when there is none)
  std::size_t end = 0;    // index just after the last character that belongs to the number
  bool overflow = false;  // the value lies beyond the single-precision range
};

// Reads the number that text starts with at position pos: leading blanks, tabs and line feeds
// are skipped first; blanks inside the number are skipped; a type mark after it belongs to it.
NumberScan scanNumber(std::string_view text, std::size_t pos = 0);

// The number that the text starts with, 0 when there is none. A value beyond the
// single-precision range throws failure::Failure(kOverflow).
float textNumber(std::string_view text);

}  // namespace console
