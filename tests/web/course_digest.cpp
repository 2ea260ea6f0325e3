// The step of every course the player can type (each single-precision number from 1 up to 9),
// through the game's own courseToStep, folded into one digest. Built natively and for the
// browser: the two digests are equal when both compilers take the game's own sines and cosines
// to the same last bit, so that a seeded game flies the same way in both.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "terminals/scripted_terminal.h"
#include "course/course.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

int main() {
  terminals::ScriptedTerminal terminal;
  console::Console con(terminal);
  platform::MixingRandom random(1);
  platform::FixedClock clock;
  platform::DiskFiles files("/");
  model::Game g(con, random, clock, files);
  std::uint64_t digest = 1469598103934665603ull;  // FNV-1a over the bits of both components
  long courses = 0;
  auto fold = [&](float x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    digest = (digest ^ bits) * 1099511628211ull;
  };
  for (float c = 1.0f; c < 9.0f; c = std::nextafter(c, 10.0f)) {
    g.s.course = c;
    course::courseToStep(g);
    fold(g.s.stepCol);
    fold(g.s.stepRow);
    ++courses;
  }
  std::printf("%ld courses, digest %016llx\n", courses, static_cast<unsigned long long>(digest));
}
