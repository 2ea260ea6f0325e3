// The free format, the "#" field and the reading of numbers from text.
//
// Both output formats start from the same decimal digits: the exact value of the single-precision
// number converted to 16 significant digits. Rounding to the digits a format shows is then done
// on that decimal string, halves away from zero, so that what the player sees never depends on
// the binary representation: 0.1 shows as .1 and 1234567.5 as 1234568.
#include "console/numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "failure/failure.h"

namespace console {
namespace {

// The decimal digits of a magnitude: the whole number d1...dn times 10 to the power `exp`.
// The first digit is not 0 unless the magnitude is zero, whose string is the single digit 0.
// The digits stay in the object: every figure on the screen passes through one of these.
struct DigitString {
  static constexpr int kMost = 16;
  char digits[kMost];
  int size = 0;
  int exp = 0;

  // Count of digits before the decimal point; 0 or less below 0.1.
  int wholeDigits() const { return size + exp; }
  std::string_view text() const { return {digits, static_cast<std::size_t>(size)}; }
};

#if defined(__SIZEOF_INT128__) && !defined(__EMSCRIPTEN__)
// The 16 significant digits of |x| from its exact value in 128-bit whole numbers: x is m times
// 2^e with m below 2^24, so m * 2^e (e >= 0) or m * 5^-e / 10^-e (e down to -44, 5^44 being
// below 2^103) is a whole number of at most 39 digits times a power of ten. False for the
// smaller magnitudes (and the subnormal ones), which take printf's way.
bool exactDigits(float x, DigitString& d) {
  __extension__ using Wide = unsigned __int128;
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const int biased = static_cast<int>((bits >> 23) & 0xff);
  if (biased == 0) return false;
  std::uint32_t m = (bits & 0x7fffff) | 0x800000;
  int e = biased - 127 - 23;
  while (e < 0 && (m & 1) == 0) {
    m >>= 1;
    ++e;
  }
  if (e < -44) return false;
  Wide n = m;
  int power = 0;  // of ten
  if (e >= 0) {
    n <<= e;
  } else {
    for (int i = 0; i < -e; ++i) n *= 5;
    power = e;
  }
  int count = 0;
  for (Wide t = n; t != 0; t /= 10) ++count;
  if (count > DigitString::kMost) {
    // Rounded to sixteen digits, an exact half to even.
    Wide unit = 1;
    for (int i = DigitString::kMost; i < count; ++i) unit *= 10;
    Wide kept = n / unit;
    const Wide rest = n % unit;
    if (rest > unit / 2 || (rest == unit / 2 && (kept & 1) != 0)) ++kept;
    power += count - DigitString::kMost;
    if (kept == 10000000000000000ull) {
      kept /= 10;
      ++power;
    }
    n = kept;
    count = DigitString::kMost;
  }
  auto small = static_cast<std::uint64_t>(n);
  for (int i = DigitString::kMost - 1; i >= 0; --i) {
    if (i >= count) {
      d.digits[i] = '0';
    } else {
      d.digits[i] = static_cast<char>('0' + small % 10);
      small /= 10;
    }
  }
  // The digits stand left-aligned; zeros fill out the sixteen.
  d.size = DigitString::kMost;
  d.exp = power - (DigitString::kMost - count);
  return true;
}
#endif

// The 16 significant digits of |x|, correctly rounded from its exact binary value (a float has
// at most a few dozen significant decimal digits, all of them representable in a double; an
// exact half rounds to even). x must be finite.
DigitString digitsOf(float x) {
  DigitString d;
  if (x == 0) {
    d.digits[0] = '0';
    d.size = 1;
    return d;
  }
  const double magnitude = std::fabs(static_cast<double>(x));
  d.size = DigitString::kMost;
  if (magnitude < 1e16 &&
      magnitude == static_cast<double>(static_cast<std::uint64_t>(magnitude))) {
    // Most figures are whole numbers: their digits are those of the integer, then zeros.
    char* end = std::to_chars(d.digits, d.digits + DigitString::kMost,
                              static_cast<std::uint64_t>(magnitude))
                    .ptr;
    const int length = static_cast<int>(end - d.digits);
    std::fill(end, d.digits + DigitString::kMost, '0');
    d.exp = length - DigitString::kMost;
    return d;
  }
#if defined(__SIZEOF_INT128__) && !defined(__EMSCRIPTEN__)
  if (exactDigits(x, d)) return d;
#endif
  // d.ddddddddddddddde+XX or e-XX: sixteen digits, by printf, which rounds the same way.
  char buf[40];
  const char* end = buf + std::snprintf(buf, sizeof buf, "%.15e", magnitude);
  d.digits[0] = buf[0];
  std::copy(buf + 2, buf + 17, d.digits + 1);
  // The exponent: "e", its sign, its digits.
  const bool negative = buf[18] == '-';
  int power = 0;
  for (const char* c = buf + 19; c < end; ++c) power = power * 10 + (*c - '0');
  d.exp = (negative ? -power : power) - (DigitString::kMost - 1);
  return d;
}

// Keeps at most m significant digits, rounding half away from zero on the decimal digits; a
// carry out of the first digit leaves the single digit 1 for the next power of ten. With m = 0
// the result is 1 (the first digit was 5 or more) or the empty string (the magnitude rounds
// to nothing); callers treat the empty string as zero.
void roundTo(DigitString& d, int m) {
  const int n = d.size;
  if (n <= m) return;
  const bool up = d.digits[m] >= '5';
  d.size = m;
  d.exp += n - m;
  if (!up) return;
  int i = m - 1;
  while (i >= 0 && d.digits[i] == '9') {
    d.digits[i] = '0';
    --i;
  }
  if (i >= 0) {
    ++d.digits[i];
  } else {
    // All kept digits were nines (or none were kept): the next power of ten.
    d.exp += m;
    d.digits[0] = '1';
    d.size = 1;
  }
}

// Trailing zero digits go into the exponent; a string never becomes empty.
void trimZeros(DigitString& d) {
  while (d.size > 1 && d.digits[d.size - 1] == '0') {
    --d.size;
    ++d.exp;
  }
}

// The magnitude in the scientific form, appended: d1, a point and the other digits when there
// are any, then E, the sign of the exponent and at least two exponent digits. Example:
// 1.234568E+07.
void appendScientific(std::string& out, const DigitString& d) {
  out += d.digits[0];
  if (d.size > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<std::size_t>(d.size - 1));
  }
  const int power = d.wholeDigits() - 1;
  const int magnitude = power < 0 ? -power : power;
  out += 'E';
  out += power < 0 ? '-' : '+';
  if (magnitude < 10) out += '0';
  char digits[8];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, magnitude).ptr);
}

// The magnitude of x rounded to the 7 digits of the free format, trailing zeros removed.
DigitString freeDigits(float x) {
  DigitString d = digitsOf(x);
  roundTo(d, 7);
  trimZeros(d);
  return d;
}

// Readable stand-ins for the values no game figure ever takes.
std::string nonFiniteText(float x) {
  if (std::isnan(x)) return "NAN";
  return x < 0 ? "-INF" : "INF";
}

// ---- Reading ----

// Skipped before a number starts.
bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Skipped between the characters of a number; a carriage return counts here too.
bool isInnerBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }
bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isTypeMark(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }

// Walks the characters of one number. next() looks past blanks for the character that might
// continue the number; take() consumes it. `end` stays just after the last character taken, so
// blanks that led nowhere are not counted as part of the number.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t pos) : text_(text), end_(pos) {}

  // The character at the start of the number; no blanks are skipped before it.
  char first() {
    look_ = end_;
    return look_ < text_.size() ? text_[look_] : '\0';
  }
  // The next character after any blanks, or the zero character at the end of the text (which
  // cannot continue a number either).
  char next() {
    look_ = end_;
    while (look_ < text_.size() && isInnerBlank(text_[look_])) ++look_;
    return look_ < text_.size() ? text_[look_] : '\0';
  }
  // Consumes the character that next() returned.
  void take() { end_ = look_ + 1; }
  std::size_t end() const { return end_; }

 private:
  std::string_view text_;
  std::size_t end_;
  std::size_t look_ = 0;
};

// Beyond about 800 significant digits the exact decimal value can no longer change how it
// rounds to a double: every value halfway between two doubles has fewer digits. Longer digit
// strings are cut there with one extra nonzero digit standing for the dropped ones.
constexpr std::size_t kMaxSignificantDigits = 800;

// Exponents are gathered with saturation; anything this large is far outside any range.
constexpr long long kExponentLimit = 1'000'000'000'000LL;

// The value of a decimal number given as its digits (point removed), the count of digits that
// stood after the point, the written exponent and the sign. The digits are handed to strtod
// as one whole number with an exponent, which rounds correctly and needs no decimal point (so
// the locale does not matter).
double decimalValue(std::string digits, long long fractionDigits, long long exponent,
                    bool negative) {
  std::size_t first = 0;
  while (first < digits.size() && digits[first] == '0') ++first;
  digits.erase(0, first);
  long long power = exponent - fractionDigits;
  while (!digits.empty() && digits.back() == '0') {
    digits.pop_back();
    ++power;
  }
  if (digits.empty()) return 0;  // zero, whatever the sign and exponent
  if (digits.size() > kMaxSignificantDigits) {
    power += static_cast<long long>(digits.size() - kMaxSignificantDigits) - 1;
    digits.resize(kMaxSignificantDigits);
    digits += '1';  // the dropped digits were not all zeros: the last one was not
  }
  // Decimal exponent of the leading digit; doubles end near 10^308 and 10^-324.
  const long long lead = power + static_cast<long long>(digits.size()) - 1;
  double value;
  if (lead > 400) {
    value = std::numeric_limits<double>::infinity();
  } else if (lead < -400) {
    value = 0;
  } else {
    digits += 'e';
    digits += std::to_string(power);
    value = std::strtod(digits.c_str(), nullptr);
  }
  return negative ? -value : value;
}

// The value of a whole number written in hexadecimal digits, correctly rounded to a double.
double hexValue(std::string digits) {
  std::size_t first = 0;
  while (first < digits.size() && digits[first] == '0') ++first;
  digits.erase(0, first);
  if (digits.empty()) return 0;
  // 256 hexadecimal digits are 1024 bits, beyond every double.
  if (digits.size() > 256) return std::numeric_limits<double>::infinity();
  digits.insert(0, "0x");
  return std::strtod(digits.c_str(), nullptr);
}

// Octal digits regrouped from threes of bits into fours, so that strtod does the rounding.
double octalValue(const std::string& digits) {
  std::string bits;
  for (char c : digits) {
    const int v = c - '0';
    bits += (v & 4) ? '1' : '0';
    bits += (v & 2) ? '1' : '0';
    bits += (v & 1) ? '1' : '0';
  }
  std::size_t first = 0;
  while (first < bits.size() && bits[first] == '0') ++first;
  bits.erase(0, first);
  if (bits.empty()) return 0;
  if (bits.size() > 1024) return std::numeric_limits<double>::infinity();
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int v = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                  (bits[i + 3] - '0');
    hex += "0123456789ABCDEF"[v];
  }
  return hexValue(hex);
}

// True when storing v into a float would give an infinity. Round-to-nearest turns
// everything from halfway between the largest float and 2^128 upwards into infinity (the
// halfway point itself too: the largest float has an odd last bit). Comparing instead of
// converting keeps the out-of-range conversion from ever happening.
bool beyondFloat(double v) {
  constexpr double kFirstInfinite = 0x1.ffffffp+127;  // 2^128 - 2^103
  return std::fabs(v) >= kFirstInfinite;  // false for NaN, true for both infinities
}

}  // namespace

std::string numberText(float x) {
  if (!std::isfinite(x)) {
    const std::string t = nonFiniteText(x);
    return t[0] == '-' ? t : " " + t;
  }
  // A negative zero is zero: blank sign, digit 0.
  std::string out(1, x < 0 ? '-' : ' ');
  if (x == 0) return out + "0";

  const DigitString d = freeDigits(x);
  const std::string_view digits = d.text();
  const int n = d.size;
  const int k = d.wholeDigits();
  // The fixed form is used while the last kept digit stands no further than 7 places from the
  // units in either direction and there are at most 7 digits before the point; so .0000001 is
  // still fixed while .00000012 is not.
  if (d.exp >= -7 && d.exp <= 7 && k <= 7) {
    if (k <= 0) {
      out += '.';
      out.append(static_cast<std::size_t>(-k), '0');
      out += digits;
    } else if (k < n) {
      out += digits.substr(0, static_cast<std::size_t>(k));
      out += '.';
      out += digits.substr(static_cast<std::size_t>(k));
    } else {
      out += digits;
      out.append(static_cast<std::size_t>(k - n), '0');
    }
    return out;
  }
  appendScientific(out, d);
  return out;
}

std::string fieldText(std::string_view pattern, float x) {
  const std::size_t width = pattern.size();
  if (!std::isfinite(x)) return "%" + nonFiniteText(x);

  // Rounded to a whole number straight from the 16 digits: rounding to 7 digits first could
  // move a value across a half (2.4999999 must stay 2).
  DigitString d = digitsOf(x);
  const int k = d.wholeDigits();
  // The whole number's length: its digits, then the zeros that the exponent stands for.
  std::size_t length = 0;
  if (x != 0 && k >= 0) {
    roundTo(d, k);
    if (d.size > 0) length = static_cast<std::size_t>(d.size + d.exp);
  }
  const bool zero = length == 0;
  if (zero) length = 1;
  // A negative value keeps its minus sign even when it rounds to 0, so the player can tell a
  // small loss from nothing.
  const std::size_t size = length + (x < 0 ? 1 : 0);
  if (size - std::min(size, width) > 4) {
    // Far too wide: a short scientific form keeps the overflowing output readable.
    std::string out(x < 0 ? "%-" : "%");
    appendScientific(out, freeDigits(x));
    return out;
  }
  std::string out;
  out.reserve(std::max(size, width) + 1);
  if (size <= width) {
    out.append(width - size, ' ');
  } else {
    out += '%';
  }
  if (x < 0) out += '-';
  if (zero) {
    out += '0';
  } else {
    out += d.text();
    out.append(static_cast<std::size_t>(d.exp), '0');
  }
  return out;
}

NumberScan scanNumber(std::string_view text, std::size_t pos) {
  if (pos > text.size()) pos = text.size();
  while (pos < text.size() && isLeadingBlank(text[pos])) ++pos;

  NumberScan scan;
  Cursor cur(text, pos);
  char c = cur.first();

  if (c == '&') {
    cur.take();
    const char base = cur.next();
    std::string digits;
    if (base == 'H' || base == 'h') {
      cur.take();
      while (isHexDigit(c = cur.next())) {
        cur.take();
        digits += c;
      }
      scan.value = hexValue(std::move(digits));
    } else if (base == 'O' || base == 'o' || isDigit(base)) {
      if (!isDigit(base)) cur.take();
      while (isOctalDigit(c = cur.next())) {
        cur.take();
        digits += c;
      }
      scan.value = octalValue(digits);
    } else {
      // A lone ampersand starts no number.
      scan.end = pos;
      return scan;
    }
  } else {
    bool negative = false;
    if (c == '+' || c == '-') {
      negative = c == '-';
      cur.take();
      c = cur.next();
    }
    std::string digits;
    long long fractionDigits = 0;
    bool point = false;
    for (;; c = cur.next()) {
      if (isDigit(c)) {
        digits += c;
        if (point) ++fractionDigits;
      } else if (c == '.' && !point) {
        point = true;
      } else {
        break;
      }
      cur.take();
    }
    // An exponent needs digits before it: a text that starts with the letter E or D holds no
    // number, it is a word.
    long long exponent = 0;
    if (!digits.empty() && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
      cur.take();
      c = cur.next();
      bool negativeExponent = false;
      if (c == '+' || c == '-') {
        negativeExponent = c == '-';
        cur.take();
        c = cur.next();
      }
      for (; isDigit(c); c = cur.next()) {
        cur.take();
        if (exponent < kExponentLimit) exponent = exponent * 10 + (c - '0');
      }
      if (negativeExponent) exponent = -exponent;
    }
    scan.value = decimalValue(std::move(digits), fractionDigits, exponent, negative);
  }

  // Nothing at all was read: the caller sees the character that stands there.
  if (cur.end() == pos) {
    scan.end = pos;
    return scan;
  }
  if (isTypeMark(cur.next())) cur.take();
  scan.end = cur.end();
  scan.overflow = beyondFloat(scan.value);
  // Whatever a float holds as zero ("-0", "-1e-99") is read as plain zero, so that no negative
  // zero enters the game's figures.
  if (!scan.overflow && static_cast<float>(scan.value) == 0) scan.value = 0;
  return scan;
}

float textNumber(std::string_view text) {
  const NumberScan scan = scanNumber(text, 0);
  if (scan.overflow) throw failure::Failure(failure::kOverflow);
  return static_cast<float>(scan.value);
}

}  // namespace console
