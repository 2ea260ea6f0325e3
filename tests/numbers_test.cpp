// The free format, the "#" field and the reading of numbers from text.
#include "console/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace console {
namespace {

using namespace std::string_literals;

// The two formats as they were first written, with printf's digits: the fast conversion must
// print every float as these do. Kept as they stood, not as they are tidied now.
namespace printed_by_printf {

struct DigitString {
  std::string digits;
  int exp = 0;
  int wholeDigits() const { return static_cast<int>(digits.size()) + exp; }
};

DigitString digitsOf(float x) {
  DigitString d;
  if (x == 0) {
    d.digits = "0";
    return d;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15e", std::fabs(static_cast<double>(x)));
  const std::string_view s(buf);
  d.digits.push_back(s[0]);
  d.digits.append(s.substr(2, 15));
  const std::size_t e = s.find('e');
  d.exp = std::atoi(buf + e + 1) - 15;
  return d;
}

void roundTo(DigitString& d, int m) {
  const int n = static_cast<int>(d.digits.size());
  if (n <= m) return;
  const bool up = d.digits[static_cast<std::size_t>(m)] >= '5';
  d.digits.resize(static_cast<std::size_t>(m));
  d.exp += n - m;
  if (!up) return;
  int i = m - 1;
  while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
    d.digits[static_cast<std::size_t>(i)] = '0';
    --i;
  }
  if (i >= 0) {
    ++d.digits[static_cast<std::size_t>(i)];
  } else {
    d.exp += m;
    d.digits = "1";
  }
}

void trimZeros(DigitString& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.exp;
  }
}

std::string scientific(const DigitString& d) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  const int power = d.wholeDigits() - 1;
  const int magnitude = power < 0 ? -power : power;
  out += 'E';
  out += power < 0 ? '-' : '+';
  if (magnitude < 10) out += '0';
  out += std::to_string(magnitude);
  return out;
}

DigitString freeDigits(float x) {
  DigitString d = digitsOf(x);
  roundTo(d, 7);
  trimZeros(d);
  return d;
}

std::string numberText(float x) {
  std::string out(1, x < 0 ? '-' : ' ');
  if (x == 0) return out + "0";
  const DigitString d = freeDigits(x);
  const int n = static_cast<int>(d.digits.size());
  const int k = d.wholeDigits();
  if (d.exp >= -7 && d.exp <= 7 && k <= 7) {
    if (k <= 0) {
      out += '.';
      out.append(static_cast<std::size_t>(-k), '0');
      out += d.digits;
    } else if (k < n) {
      out.append(d.digits, 0, static_cast<std::size_t>(k));
      out += '.';
      out.append(d.digits, static_cast<std::size_t>(k));
    } else {
      out += d.digits;
      out.append(static_cast<std::size_t>(k - n), '0');
    }
    return out;
  }
  return out + scientific(d);
}

std::string fieldText(std::string_view pattern, float x) {
  const std::size_t width = pattern.size();
  DigitString d = digitsOf(x);
  const int k = d.wholeDigits();
  std::string magnitude;
  if (x != 0 && k >= 0) {
    roundTo(d, k);
    if (!d.digits.empty()) {
      magnitude = d.digits;
      magnitude.append(static_cast<std::size_t>(d.exp), '0');
    }
  }
  if (magnitude.empty()) magnitude = "0";
  const std::string text = (x < 0 ? "-" : "") + magnitude;
  if (text.size() <= width) return std::string(width - text.size(), ' ') + text;
  if (text.size() - width <= 4) return "%" + text;
  return std::string("%") + (x < 0 ? "-" : "") + scientific(freeDigits(x));
}

}  // namespace printed_by_printf

TEST(NumberText, FreeFormat) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},  // a negative zero is shown as zero
      {5.0f, " 5"},
      {-5.0f, "-5"},
      {2345.0f, " 2345"},
      {1000.0f, " 1000"},
      {12.5f, " 12.5"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {0.05f, " .05"},
      {0.2f, " .2"},  // not exact in single precision
      {0.1f, " .1"},
      {1234.5678f, " 1234.568"},
      {9999999.0f, " 9999999"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      // The form depends on the exponent of the last kept digit.
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {0.01234567f, " 1.234567E-02"},
      // Exact halves in the decimal digits round away from zero, not to even.
      {1234567.5f, " 1234568"},
      {1234566.5f, " 1234567"},
      {-1234566.5f, "-1234567"},
      // Seven nines and a carry: the next power of ten, in the form that one needs.
      {0.009999999776482582f, " .01"},
      {9.999999974752427e-07f, " .000001"},
      {9.999999717180685e-10f, " 1E-09"},
      // The ends of the range.
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_TRUE_MIN, " 1.401298E-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numberText(c.value), c.text);
  }
}

TEST(NumberText, NonFiniteValuesGiveSomeText) {
  for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN()}) {
    const std::string t = numberText(x);
    EXPECT_GE(t.size(), 2u);
    EXPECT_EQ(t[0] == '-', std::signbit(x) && !std::isnan(x)) << t;
  }
}

TEST(FieldText, WholeNumberRightAligned) {
  const struct {
    const char* pattern;
    float value;
    const char* printed;
  } cases[] = {
      {"#", 8.0f, "8"},
      {"#", 0.0f, "0"},
      {"##", 0.0f, " 0"},
      {"##", -3.0f, "-3"},
      {"###", 10.0f, " 10"},
      {"####", 250.0f, " 250"},
      {"####", 2345.0f, "2345"},
      {"#####", 2999.6f, " 3000"},
      {"#####", -150.0f, " -150"},
      // Halves away from zero, on the decimal digits.
      {"###", 2.5f, "  3"},
      {"###", 3.5f, "  4"},
      {"###", -2.5f, " -3"},
      {"#", 0.5f, "1"},
      {"####", 9999.4f, "9999"},
      // Rounded straight to a whole number: rounding to 7 digits first would make these
      // 2.5 and .5 and round them up.
      {"#", 2.4999998f, "2"},
      {"#", 0.49999997f, "0"},
      // Small values: a negative one keeps its sign.
      {"#####", -0.4f, "   -0"},
      {"#####", 0.4f, "    0"},
      {"#####", 0.6f, "    1"},
      {"##", 0.05f, " 0"},
      {"##", -0.05f, "-0"},
      {"##", -0.0f, " 0"},
      // Up to 4 characters too long: marked and printed in full.
      {"##", -10.0f, "%-10"},
      {"####", 9999.5f, "%10000"},
      {"#####", 123456789.0f, "%123456792"},  // the float's own value, not 7 digits
      {"#", -1000.0f, "%-1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " " + c.printed);
    EXPECT_EQ(fieldText(c.pattern, c.value), c.printed);
  }
}

TEST(FieldText, FarTooWideGivesMarkedScientificForm) {
  const struct {
    const char* pattern;
    float value;
  } cases[] = {{"#", 1000000.0f}, {"#####", -1234567890.0f}, {"###", FLT_MAX}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string t = fieldText(c.pattern, c.value);
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0], '%');
    EXPECT_EQ(t[1] == '-', c.value < 0);
    EXPECT_NE(t.find('E'), std::string::npos) << t;
    EXPECT_LE(t.size(), 16u) << t;
  }
  for (float x : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(fieldText("####", x)[0], '%');
  }
}

// Every finite float prints as printf's digits print it, in the free format and in fields of
// every width the game uses: a spread over all bit patterns, and where the digits are hardest
// (whole numbers and halves, where the quick way for whole numbers ends, decimal fractions
// near a carry, exact ties at the 17th digit such as 2^-23, the ends of the range). All 2^32
// bit patterns were compared once, when the quick conversion was written.
TEST(NumberFormats, PrintEveryFloatAsPrintfsDigitsDo) {
  std::vector<float> values;
  auto withNeighbours = [&values](float x) {
    values.push_back(std::nextafter(x, -INFINITY));
    values.push_back(x);
    values.push_back(std::nextafter(x, INFINITY));
  };
  for (std::uint64_t bits = 0; bits < (1ull << 31); bits += 32749) {
    float x;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&x, &b, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
  }
  for (int n = 0; n <= 10000; ++n) {
    values.push_back(static_cast<float>(n));
    values.push_back(static_cast<float>(n) + 0.5f);
    values.push_back(static_cast<float>(n) / 10);
    values.push_back(static_cast<float>(n) / 100);
  }
  for (int e = -149; e <= 127; ++e) withNeighbours(std::ldexp(1.0f, e));
  for (double p = 1e-45; p < 1e38; p *= 10) {
    for (double m : {1.0, 0.5, 0.95, 0.995, 0.9999995, 0.99999995, 0.499999995}) {
      withNeighbours(static_cast<float>(p * m * 10));
    }
  }
  for (float x : {16777215.0f, 16777216.0f, 9999999.5f, 999999.95f, 1e16f, 9.999999e15f,
                  FLT_MAX, FLT_MIN, FLT_TRUE_MIN}) {
    withNeighbours(x);
  }
  static constexpr std::string_view kPatterns[] = {"#", "##", "###", "####", "#####"};
  int differ = 0;
  for (float magnitude : values) {
    if (!std::isfinite(magnitude)) continue;  // a neighbour of the largest float
    for (float x : {magnitude, -magnitude}) {
      const bool same = numberText(x) == printed_by_printf::numberText(x) &&
                        std::all_of(std::begin(kPatterns), std::end(kPatterns), [x](auto p) {
                          return fieldText(p, x) == printed_by_printf::fieldText(p, x);
                        });
      if (same) continue;
      if (++differ <= 10) {
        ADD_FAILURE() << std::hexfloat << x << std::defaultfloat << ": \"" << numberText(x)
                      << "\" against \"" << printed_by_printf::numberText(x) << "\", \""
                      << fieldText("###", x) << "\" against \""
                      << printed_by_printf::fieldText("###", x) << "\"";
      }
    }
  }
  EXPECT_EQ(differ, 0) << "of " << 2 * values.size() << " floats";
}

TEST(TextNumber, ReadsTheLeadingNumber) {
  const struct {
    std::string text;
    float value;
  } cases[] = {
      // Single keys: a digit gives its value, every other key 0.
      {"5", 5.0f},
      {"0", 0.0f},
      {"9", 9.0f},
      {"A", 0.0f},
      {",", 0.0f},
      {"\r", 0.0f},
      {"\0"s, 0.0f},
      // Blanks.
      {"", 0.0f},
      {"   ", 0.0f},
      {" 1234", 1234.0f},
      {"\t\n 7", 7.0f},
      {"1 000", 1000.0f},
      {"1 2", 12.0f},
      {"1\t2\r3\n4", 1234.0f},
      {"- 3", -3.0f},
      // Zero characters end the number.
      {" 250\0\0"s, 250.0f},
      {"\0\0\0\0\0"s, 0.0f},
      {"2\0" "5"s, 2.0f},
      // Signs, points, exponents, type marks.
      {"12AB", 12.0f},
      {"-3", -3.0f},
      {"+3", 3.0f},
      {".5", 0.5f},
      {"-.25", -0.25f},
      {"5.", 5.0f},
      {"1.2.3", 1.2f},
      {"1.5E3", 1500.0f},
      {"1.5e+3", 1500.0f},
      {"25D-1", 2.5f},
      {"2d 2", 200.0f},
      {"1E", 1.0f},
      {"7!", 7.0f},
      {"7#8", 7.0f},
      {"E5", 0.0f},  // a word, not an exponent
      {"-", 0.0f},
      {".", 0.0f},
      // Hexadecimal and octal.
      {"&H1F", 31.0f},
      {"&hff", 255.0f},
      {"&HFFFFFF", 16777215.0f},
      {"&O17", 15.0f},
      {"&o777", 511.0f},
      {"&17", 15.0f},
      {"&178", 15.0f},
      {"&H", 0.0f},
      {"&", 0.0f},
      // Correctly rounded, not built up digit by digit in single precision.
      {"0.1", 0.1f},
      {"3.14159265358979", 3.14159265358979f},
      {"123456789012345678901234567890", 123456789012345678901234567890.0f},
      {"1e-50", 0.0f},  // too small is zero, not a failure
      {"3.4e38", 3.4e38f},
      {"3.4028235e38", FLT_MAX},
      {"-3.4e38", -3.4e38f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(textNumber(c.text), c.value);
  }
}

TEST(TextNumber, ZeroIsNeverNegative) {
  for (const char* text : {"-0", "-", "-0.000", "-1e-99"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(std::signbit(textNumber(text)));
  }
}

TEST(TextNumber, BeyondSinglePrecisionIsAnOverflow) {
  const std::string cases[] = {
      "1" + std::string(39, '0'),
      "1e39",
      "-1e39",
      "3.4028236e38",  // past halfway to the next power of two
      "1e999999999",
      "1e99999999999999999999999",
      "&H" + std::string(40, 'F'),
      "&" + std::string(50, '7'),
      "1" + std::string(5000, '0'),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_TRUE(scanNumber(text).overflow);
    try {
      textNumber(text);
      ADD_FAILURE() << "no failure";
    } catch (const failure::Failure& f) {
      EXPECT_EQ(f.number(), failure::kOverflow);
    }
  }
}

TEST(TextNumber, LongAndExtremeTextsStayExact) {
  const struct {
    std::string text;
    float value;
  } cases[] = {
      {"0." + std::string(5000, '0') + "1e5000", 0.1f},
      {"1" + std::string(5000, '0') + "e-5000", 1.0f},
      {"0." + std::string(100000, '9'), 1.0f},
      {std::string(10000, '1') + "e-9999", 1.11111111111111111f},
      {std::string(3000, '0') + "42", 42.0f},
      {"0e999999999", 0.0f},
      {"1e-999999999", 0.0f},
      {"&H" + std::string(3000, '0') + "10", 16.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const NumberScan scan = scanNumber(c.text);
    EXPECT_FALSE(scan.overflow);
    EXPECT_EQ(scan.end, c.text.size());
    EXPECT_EQ(static_cast<float>(scan.value), c.value);
  }
}

// Where the number ends decides whether a typed answer is accepted: the caller skips blanks
// after `end` and refuses the answer if anything else is left.
TEST(ScanNumber, EndsAfterTheLastCharacterOfTheNumber) {
  const struct {
    std::string text;
    std::size_t pos;
    double value;
    std::size_t end;
  } cases[] = {
      {"3 x", 0, 3, 1},
      {"  3  ", 0, 3, 3},
      {"3,4", 0, 3, 1},
      {"1 2 ,", 0, 12, 3},
      {"7! 8", 0, 7, 2},
      {"5 #", 0, 5, 3},
      {"1E", 0, 1, 2},
      {"1e+ x", 0, 1, 3},
      {"1.2.3", 0, 1.2, 3},
      {"&Hg", 0, 0, 2},
      {"&18", 0, 1, 2},
      {"-x", 0, 0, 1},
      {"ab 42", 2, 42, 5},
      // No number at all: the caller sees the character after the blanks.
      {"x", 0, 0, 0},
      {"  x", 0, 0, 2},
      {" E5", 0, 0, 1},
      {"&x", 0, 0, 0},
      {"!", 0, 0, 0},
      {"\r5", 0, 0, 0},  // a carriage return is not a leading blank
      {"  ", 0, 0, 2},
      {"12", 7, 0, 2},  // a position past the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    const NumberScan scan = scanNumber(c.text, c.pos);
    EXPECT_EQ(scan.value, c.value);
    EXPECT_EQ(scan.end, c.end);
    EXPECT_FALSE(scan.overflow);
  }
}

}  // namespace
}  // namespace console
