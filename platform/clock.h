// The time of day, which seeds the random generator at start-up and reseeds it before every
// search for an empty sector; and the game clock, which stands in for it in a sitting that can
// be replayed.
#pragma once

#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since midnight, local time, with its fraction.
  virtual double secondsSinceMidnight() = 0;
};

class SystemClock : public Clock {
 public:
  double secondsSinceMidnight() override;
};

// A clock that stands still unless told to move; for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(double seconds = 0) : seconds_(seconds) {}
  double secondsSinceMidnight() override { return seconds_; }
  void set(double seconds) { seconds_ = seconds; }
  void advance(double seconds) { seconds_ += seconds; }

 private:
  double seconds_;
};

// The clock of a sitting that can be replayed: its time of day follows from the sitting's seed
// and from the keys typed so far, never from the wall clock. It starts at the seed's second of
// the day (the seed modulo 86400) and moves on one whole second with every key the game takes,
// wrapping at midnight. Whole seconds need no rounding, so every machine reads the same.
class GameClock : public Clock {
 public:
  static constexpr std::uint32_t kSecondsPerDay = 86400;

  explicit GameClock(std::uint32_t seed) : start_(seed % kSecondsPerDay) {}
  // A clock as it stood: its start of day and the keys taken since (a resumed game's).
  GameClock(std::uint32_t start, std::uint64_t keys) : start_(start % kSecondsPerDay), keys_(keys) {}

  double secondsSinceMidnight() override {
    return static_cast<double>((start_ + keys_) % kSecondsPerDay);
  }
  // One key more was taken.
  void keyTaken() { ++keys_; }

  std::uint32_t start() const { return start_; }
  std::uint64_t keys() const { return keys_; }

 private:
  std::uint32_t start_;
  std::uint64_t keys_ = 0;
};

// A seed for a sitting, drawn once from the system clock: a different game at every start.
std::uint32_t seedFromClock();

// The clock's seconds field 0..59, rounded to the nearest second: hundredths of 50 or more
// count as the next second, carrying into the minute. The time is 0 or more, as every clock's.
int roundedSeconds(double secondsSinceMidnight);

}  // namespace platform
