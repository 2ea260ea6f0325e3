// The time of day.
#include "platform/clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace platform {

double SystemClock::secondsSinceMidnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_sec holds whole seconds only, so the part below a second comes from the same reading of the
  // clock; a second reading could fall in the next second and not match.
  const double fraction =
      static_cast<double>(duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000) /
      1e6;
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

std::uint32_t seedFromClock() {
  using namespace std::chrono;
  // The nanoseconds of the moment, folded into 32 bits: two starts a moment apart differ.
  const auto ticks = static_cast<std::uint64_t>(
      duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
  // Multiplying by an odd number modulo 2^64 keeps different tick counts different; the shifts
  // then fold the high bits into the low 32 that are returned.
  std::uint64_t z = ticks * 0x9e3779b97f4a7c15ULL;
  z ^= z >> 29;
  return static_cast<std::uint32_t>(z ^ (z >> 32));
}

int roundedSeconds(double secondsSinceMidnight) {
  // Whole hundredths, rounded down as the time is 0 or more.
  const long hundredths = static_cast<long>(secondsSinceMidnight * 100.0);
  const long whole = hundredths / 100;
  const long fraction = hundredths - whole * 100;
  return static_cast<int>((whole + (fraction >= 50 ? 1 : 0)) % 60);
}

}  // namespace platform
