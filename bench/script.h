// The fixed game that the benchmarks play: a seed, a clock that stands still and the keys of
// a whole level-4 game without deflector screens, so that every run draws the same pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

namespace bench {

inline constexpr std::uint64_t kSeed = 20240607;
inline constexpr double kClockSeconds = 9 * 3600.0 + 41 * 60.0 + 17.0;

// Each entry is the keys of one step, typed one at a time, each answering one wait.
struct Script {
  std::vector<std::string> opening;   // the dialogue and the orders page, to the first prompt
  std::vector<std::string> commands;  // the measured commands, each with its answers
  std::vector<std::string> closing;   // self-destruct, the end pages and the last "N"
};

const Script& fixedGame();

// The bridge waits for a command: the "*" of the prompt and no cursor (no line being edited).
bool atCommandPrompt(const console::Screen& screen);

}  // namespace bench
