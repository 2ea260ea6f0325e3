// Score file fixtures shared by the score file and end page tests: entries and tables as the
// game writes them, and a game that has just been won.
#pragma once

#include <array>
#include <string>

#include "model/game_state.h"

namespace testing_support {

// An entry as the game writes it: the initials padded with blanks, two zero bytes, the rating
// text ("" gives an entry never written: ten zero bytes).
inline std::string entry(std::string initials, const std::string& rating) {
  if (initials.empty() && rating.empty()) return std::string(10, '\0');
  initials.resize(3, ' ');
  return initials + std::string(2, '\0') + rating;
}

// A 100-byte table from its entries, entry 1 (the lowest) first; "" is an entry never written.
inline std::string tableText(const std::array<std::string, 10>& entries) {
  std::string text;
  for (const std::string& e : entries) text += e.empty() ? std::string(10, '\0') : e;
  return text;
}

// The end of a won game at a level and mode: `cruisers` destroyed in `years`, from 2000 on.
inline void wonGame(model::GameState& s, int level, bool screens, float cruisers, float years) {
  model::fillStartUpTables(s);
  s.galaxySize = static_cast<float>(level + 4);
  s.shieldsMode = screens ? "Y" : "";
  s.enemiesAtStart = cruisers;
  s.startDate = 2000;
  s.stardate = 2000 + years;
  s.gameOver = -2;
}

}  // namespace testing_support
