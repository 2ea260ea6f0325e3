// The game's random generator.
#include "platform/random.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace platform {

namespace {

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

MixingRandom MixingRandom::fromEntropy() {
  std::random_device device;
  const std::uint64_t high = device();
  return MixingRandom((high << 32) ^ device());
}

float MixingRandom::next() {
  state_ += 0x9e3779b97f4a7c15ULL;
  // The top 24 bits make a float in [0, 1) exactly.
  return static_cast<float>(mix(state_) >> 40) * (1.0f / 16777216.0f);
}

void MixingRandom::reseed(double value) {
  // The value's bits are scrambled and folded into the state: the old state still counts.
  // (memcpy rather than std::bit_cast, which the browser edition's library lacks.)
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  state_ = mix(state_ ^ mix(bits + 0x632be59bd9b4e019ULL));
}

float ScriptedRandom::next() {
  if (values_.empty()) throw std::logic_error("the scripted generator has no value left");
  const float value = values_.front();
  values_.pop_front();
  return value;
}

}  // namespace platform
