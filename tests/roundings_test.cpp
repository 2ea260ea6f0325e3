// The game's two roundings of its reals, which take nothing from the maths library: the whole
// part rounds towards minus infinity, a table index to the nearest whole number with ties to
// even, as floor and lrint do.
#include "model/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<double> hardValues() {
  std::vector<double> values = {0.0,     -0.0,     0.5,       -0.5,    1.5,      -1.5,
                                2.5,     -2.5,     0.49999999999999994, -0.49999999999999994,
                                1e9,     -1e9,     999999999.5, 4503599627370495.5,
                                0x1p52,  -0x1p52,  0x1p52 + 1,  0x1p53 - 1, 1e300, -1e300,
                                1e-300,  -1e-300,  7.9999999, 8.5000001, -8.5};
  for (int n = -20; n <= 20; ++n) {
    for (double f : {0.0, 0.25, 0.5, 0.75}) {
      values.push_back(n + f);
      values.push_back(std::nextafter(n + f, -INFINITY));
      values.push_back(std::nextafter(n + f, INFINITY));
    }
  }
  // Every single-precision value the game can hold turns up as a double: a spread of their bits.
  for (std::uint64_t bits = 0; bits < (1ull << 32); bits += 65521) {
    float x;
    const auto b = static_cast<std::uint32_t>(bits);
    std::memcpy(&x, &b, sizeof x);
    if (std::isfinite(x)) values.push_back(x);
  }
  return values;
}

TEST(Roundings, WholePartAndIndexAsFloorAndLrintGiveThem) {
  int differ = 0;
  for (double x : hardValues()) {
    const float whole = model::whole(x);
    const float floored = static_cast<float>(std::floor(x));
    if (whole != floored || std::signbit(whole) != std::signbit(floored)) {
      if (++differ <= 10) ADD_FAILURE() << "whole(" << x << ") = " << whole << ", not " << floored;
    }
    if (std::fabs(x) <= 1e9) {
      const long index = model::indexOf(x);
      if (index != std::lrint(x) && ++differ <= 10) {
        ADD_FAILURE() << "indexOf(" << x << ") = " << index << ", not " << std::lrint(x);
      }
    }
  }
  EXPECT_EQ(differ, 0);
}

TEST(Roundings, AnIndexBeyondTheGameIsFailureNine) {
  for (double x : {1e9 + 1, -1e10, double(INFINITY), double(NAN)}) {
    try {
      model::indexOf(x);
      ADD_FAILURE() << x << " gave an index";
    } catch (const failure::Failure& f) {
      EXPECT_EQ(f.number(), 9) << x;
    }
  }
}

}  // namespace
