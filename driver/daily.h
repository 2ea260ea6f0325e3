// The daily galaxy: one seed for each UTC day, the same on every machine and in the browser, so
// that every player meets the same galaxies on the same day.
//
// The seed of a day is a fixed function of the day's number d, the days since 1970-01-01
// (1970-01-01 is day 0, 2026-12-25 is day 20812), taken as an unsigned 32-bit number:
//   x = d;  x ^= x >> 16;  x *= 0x7feb352d;  x ^= x >> 15;  x *= 0x846ca68b;  x ^= x >> 16;
// every product kept to 32 bits. It never changes: a change would make earlier days' recordings
// name the wrong galaxy.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace driver {

using Day = std::chrono::sys_days;

// The seed of the day's galaxy.
std::uint32_t dailySeed(Day day);

// A day written YYYY-MM-DD (four digits of year from 1970, two of month, two of day): a real
// date of the Gregorian calendar, or nothing.
std::optional<Day> parseDay(std::string_view text);

// The day as YYYY-MM-DD.
std::string dayText(Day day);

// The UTC day of a moment.
Day utcDay(std::chrono::system_clock::time_point when);

// The first line of every game of a daily sitting: "The galaxy of 2026-12-25."
std::string galaxyLine(Day day);

}  // namespace driver
