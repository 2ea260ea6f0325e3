// The daily seed and the days as text.
#include "driver/daily.h"

#include <cstdio>

namespace driver {

// Each step can be undone within 32 bits (the multipliers are odd), so different day numbers never
// share a seed. Day 0 gives seed 0.
std::uint32_t dailySeed(Day day) {
  std::uint32_t x = static_cast<std::uint32_t>(day.time_since_epoch().count());
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

std::optional<Day> parseDay(std::string_view text) {
  // The fixed positions read below rely on this length check.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // Gives nothing at the first character that is not a digit, so signs and blanks are refused too.
  auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
    int n = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      n = n * 10 + (text[i] - '0');
    }
    return n;
  };
  const auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (!y || !m || !d || *y < 1970) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(*y),
                                         std::chrono::month(static_cast<unsigned>(*m)),
                                         std::chrono::day(static_cast<unsigned>(*d))};
  // Must come before the conversion, which would turn 2026-02-30 into 2 March instead of refusing
  // it.
  if (!date.ok()) return std::nullopt;
  return Day(date);
}

std::string dayText(Day day) {
  const std::chrono::year_month_day date(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

Day utcDay(std::chrono::system_clock::time_point when) {
  // Rounds down, not towards zero, so a moment before 1970 still falls in its own day.
  return std::chrono::floor<std::chrono::days>(when);
}

std::string galaxyLine(Day day) { return "The galaxy of " + dayText(day) + "."; }

}  // namespace driver
