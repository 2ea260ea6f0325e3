// A fresh galaxy: the ship's stores and devices, the dates, the starting quadrant and sector,
// and the quadrant code of every quadrant. Only the counts of a quadrant are made here; its
// sectors are laid out each time the ship enters it. The draws are taken in a fixed order, so
// one seed always gives the same galaxy.
#include "model/new_game.h"

#include <algorithm>

namespace model {

namespace {

// The cruiser ladder: a roll counts one cruiser for every threshold it reaches and stops at
// the first it misses. Rolls are whole numbers 1 to 6, so the first five always count and a
// quadrant holds 5 to 9 cruisers.
constexpr float kCruiserLadder[] = {0.001f, 0.01f, 0.08f, 0.28f, 0.68f,
                                    1.28f,  2.68f, 4.28f, 5.88f};

// Whether some quadrant holds a base. The base rolls alone do not tell: a quadrant has one only
// when the tenths of its roll and its stars carry into the tens digit of its code.
bool anyBase(const GameState& s) {
  const int size = static_cast<int>(s.galaxySize);
  for (int row = 1; row <= size; ++row) {
    for (int col = 1; col <= size; ++col) {
      const float code = s.galaxy[row][col];
      if (whole(code / 10) - 10 * whole(code / 100) >= 1) return true;
    }
  }
  return false;
}

}  // namespace

void newGame(Game& g) {
  GameState& s = g.s;
  const float n = s.galaxySize;

  s.torpedoes = kTorpedoStock;
  s.enemyStartEnergy = kEnemyEnergy;
  for (float& state : s.damage) state = 0;
  if (s.shieldsMode == "Y") {
    s.energy = kEnergyScreens;
    s.fullEnergy = kEnergyScreens;
    for (float& screen : s.screenEnergy) screen = kScreenFull;
  } else {
    // The screens keep whatever a previous game left in them; nothing uses them now.
    s.energy = kEnergyPlain;
    s.fullEnergy = kEnergyPlain;
  }

  // In double, like the draws: 20 + 20 r is exact there and never rounds up to a whole number.
  s.startDate = whole(20.0 + 20.0 * static_cast<double>(g.rng.next())) * 100;
  s.stardate = s.startDate;

  // At least N years more than N squared: short draws are drawn again.
  float years = drawBelow(g, n * n);
  while (years < n) years = drawBelow(g, n * n);
  s.timeLimit = years + n * n;

  s.quadRow = drawBelow(g, n) + 1;
  s.quadCol = drawBelow(g, n) + 1;
  s.shipRow = drawBelow(g, kSectorsPerSide) + 1;
  s.shipCol = drawBelow(g, kSectorsPerSide) + 1;

  s.basesTotal = 0;
  s.enemiesTotal = 0;
  const int size = static_cast<int>(s.galaxySize);
  for (int row = 1; row <= size; ++row) {
    for (int col = 1; col <= size; ++col) {
      s.rollValue = drawBelow(g, 6.4f);
      while (s.rollValue == 0) s.rollValue = drawBelow(g, 6.4f);
      s.enemiesHere = 0;
      for (float threshold : kCruiserLadder) {
        if (s.rollValue < threshold) break;
        s.enemiesHere = s.enemiesHere + 1;
      }
      s.enemiesTotal = s.enemiesTotal + s.enemiesHere;

      // The base roll stays a fraction: its tenths add to the stars, and the quadrant has a
      // base exactly when the two carry into the tens digit.
      s.basesHere = std::min(g.rng.next(), 0.96f);
      s.basesTotal = s.basesTotal + s.basesHere;
      s.starsHere = drawBelow(g, kSectorsPerSide) + 1;
      // Summed in double: in single precision ten times a roll just below 0.9 rounds up to 9.
      s.galaxy[row][col] = whole(100.0 * s.enemiesHere + 10.0 * static_cast<double>(s.basesHere) +
                                 s.starsHere);
    }
  }
  s.enemiesAtStart = s.enemiesTotal;

  // A galaxy in which no quadrant came out with a base still gets one somewhere. The nearest
  // whole number of r x N + 0.5 (taken in double, like the draws) is 1..N except for a draw of
  // exactly 0, which would name row 0: that one is kept inside the galaxy.
  if (!anyBase(s)) {
    const auto pick = [&] {
      const long k = indexOf(static_cast<double>(g.rng.next()) * n + 0.5);
      return static_cast<int>(std::clamp(k, 1L, static_cast<long>(size)));
    };
    const int row = pick();
    const int col = pick();
    s.galaxy[row][col] = s.galaxy[row][col] + 10;
    s.basesTotal = 1;
  }
}

}  // namespace model
