// A game of a given seed: the generator seeded with it and a clock that stands still at noon,
// as in the games of the test suite, so that the same keys play the same game wherever they
// are typed (the browser's tests take the winning bot's keys from such a game).
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/random.h"

namespace web {

inline constexpr double kSeededClock = 12 * 3600.0;

struct SeededPlatform {
  explicit SeededPlatform(std::uint64_t seed) : random(seed), clock(kSeededClock) {}
  platform::MixingRandom random;
  platform::FixedClock clock;
};

}  // namespace web
