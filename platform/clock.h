// The time of day, which seeds the random generator at start-up and reseeds it before every
// search for an empty sector.
#pragma once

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

// The clock's seconds field 0..59, rounded to the nearest second: hundredths of 50 or more
// count as the next second, carrying into the minute.
int roundedSeconds(double secondsSinceMidnight);

}  // namespace platform
