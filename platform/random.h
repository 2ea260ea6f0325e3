// The game's random generator: uniform values in [0, 1) and a reseed that mixes a value into
// the state instead of restarting it, so that reseeding with a value used before does not
// repeat the values that followed the earlier reseed.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

namespace platform {

class Random {
 public:
  virtual ~Random() = default;
  // A uniform value in [0, 1), 24 bits of resolution.
  virtual float next() = 0;
  // Mixes the value into the generator's state; the rest of the state is kept.
  virtual void reseed(double value) = 0;
};

// A 64-bit generator (splitmix64 steps over a Weyl sequence); the same seed gives the same
// values, which is what tests and reproducible headless games rely on.
class MixingRandom : public Random {
 public:
  explicit MixingRandom(std::uint64_t seed) : state_(seed) {}
  // A generator whose state comes from the system's entropy source.
  static MixingRandom fromEntropy();

  float next() override;
  void reseed(double value) override;

  // The whole state: a generator made from it gives the same values from here on.
  std::uint64_t state() const { return state_; }

 private:
  std::uint64_t state_;
};

// A generator that gives the values it was told, in order; for tests that need a given roll.
// It throws std::logic_error when it runs out, so a test never depends on an unplanned draw.
class ScriptedRandom : public Random {
 public:
  ScriptedRandom() = default;
  ScriptedRandom(std::initializer_list<float> values) : values_(values) {}
  void push(float value) { values_.push_back(value); }
  std::size_t left() const { return values_.size(); }
  int reseeds() const { return reseeds_; }
  float next() override;
  void reseed(double) override { ++reseeds_; }

 private:
  std::deque<float> values_;
  int reseeds_ = 0;
};

}  // namespace platform
