// Entering a quadrant: its code is decoded and the sector map is laid out anew, ship first,
// then the cruisers, the bases and the stars, each in a random empty sector. Only the counts
// survive a visit, so a quadrant entered again looks different and its cruisers are back at
// full energy.
#include "model/quadrant.h"

#include "recovery/trap.h"

namespace model {

namespace {

// Puts `count` objects of one kind into empty sectors, in placing order.
void placeAll(Game& g, float count, float code) {
  GameState& s = g.s;
  for (float i = 1; i <= count; i = i + 1) {
    recovery::call(g, placeInEmptySector);
    s.sector[s.pickRow][s.pickCol] = code;
    if (code == kCruiser) s.enemies[i] = EnemyShip{s.pickRow, s.pickCol, s.enemyStartEnergy};
  }
}

}  // namespace

void enterQuadrant(Game& g) {
  GameState& s = g.s;
  const float n = s.galaxySize;
  s.enemiesHere = 0;
  s.basesHere = 0;
  s.starsHere = 0;
  // After a long warp move in a small galaxy the ship can stand outside it (the move clamps
  // to 1..8, not to N); such a quadrant holds nothing but the ship.
  if (s.quadRow >= 1 && s.quadRow <= n && s.quadCol >= 1 && s.quadCol <= n) {
    const float code = s.galaxy[s.quadRow][s.quadCol];
    s.enemiesHere = whole(code / 100);
    s.basesHere = whole(code / 10) - 10 * s.enemiesHere;
    s.starsHere = code - 10 * whole(code * 0.1f);
    for (EnemyShip& slot : s.enemies) slot = EnemyShip{};
  }

  for (auto& row : s.sector) row.fill(kEmpty);
  // The ship goes down first, so nothing else can land on it.
  s.sector[s.shipRow][s.shipCol] = kShip;
  placeAll(g, s.enemiesHere, kCruiser);
  placeAll(g, s.basesHere, kBase);
  placeAll(g, s.starsHere, kStar);
  // A value that no command key gives.
  s.command = kCommandAfterEntry;
}

void placeInEmptySector(Game& g) {
  GameState& s = g.s;
  // The layouts follow the clock. The generator mixes the seconds into its state, so the
  // searches of one entry, all in the same second, still draw fresh sectors.
  g.rng.reseed(platform::roundedSeconds(g.clock.secondsSinceMidnight()));
  do {
    s.pickRow = drawBelow(g, kSectorsPerSide) + 1;
    s.pickCol = drawBelow(g, kSectorsPerSide) + 1;
  } while (s.sector[s.pickRow][s.pickCol] != kEmpty);
}

void rewriteQuadrantCode(GameState& s) {
  s.galaxy[s.quadRow][s.quadCol] = 100 * s.enemiesHere + 10 * s.basesHere + s.starsHere;
}

}  // namespace model
