// The two roundings of the game's numbers and its bounds-checked tables. Every game value is a
// single-precision real; a real used as a table index is rounded to the nearest whole number
// (ties to even), and the whole part of a number is rounded towards minus infinity.
#pragma once

#include <array>
#include <cmath>
#include <concepts>

#include "failure/failure.h"

namespace model {

// Truth values of the game.
inline constexpr float kTrue = -1;
inline constexpr float kFalse = 0;

// Both roundings are exact and take nothing from the maths library, which the program does not
// load: adding and taking away 2^52 leaves a double below 2^52 rounded to a whole number, to
// the nearest and ties to even (the processor's rounding).
inline double nearestWhole(double x) {
  constexpr double kShift = 0x1p52;
  if (!(std::fabs(x) < kShift)) return x;  // whole already, or not a number
  const double shift = std::copysign(kShift, x);
  return std::copysign((x + shift) - shift, x);
}

// The whole part: the largest whole number not above x, stored as a real.
inline float whole(double x) {
  const double n = nearestWhole(x);
  return static_cast<float>(n > x ? n - 1 : n);
}

// A real used as a table index.
inline long indexOf(double x) {
  if (!std::isfinite(x) || std::fabs(x) > 1e9) throw failure::Failure(9);
  return static_cast<long>(nearestWhole(x));
}

// A table indexed from Lo to Hi by whole numbers or by reals (rounded to the nearest). An index
// outside the table is failure 9 (subscript out of range), never a stray memory access.
template <class T, int Lo, int Hi>
class Table {
 public:
  template <class I>
    requires std::is_arithmetic_v<I>
  T& operator[](I i) {
    return values_[slot(i)];
  }
  template <class I>
    requires std::is_arithmetic_v<I>
  const T& operator[](I i) const {
    return values_[slot(i)];
  }
  void fill(const T& value) { values_.fill(value); }
  auto begin() { return values_.begin(); }
  auto end() { return values_.end(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }
  friend bool operator==(const Table&, const Table&) = default;

 private:
  template <class I>
  static std::size_t slot(I i) {
    long k;
    if constexpr (std::is_floating_point_v<I>) {
      k = indexOf(i);
    } else {
      k = static_cast<long>(i);
    }
    if (k < Lo || k > Hi) throw failure::Failure(9);
    return static_cast<std::size_t>(k - Lo);
  }
  std::array<T, Hi - Lo + 1> values_{};
};

}  // namespace model
