// Game: the context that every routine of the game receives. It holds the one GameState
// record and the platform the game runs on: the console, the random generator, the clock and
// the file channel. There are no globals; whoever runs a game builds one Game.
#pragma once

#include "console/console.h"
#include "model/game_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

namespace model {

struct Game {
  Game(console::Console& console, platform::Random& random, platform::Clock& clock_,
       platform::FileChannel& files)
      : con(console), rng(random), clock(clock_), file(files) {}

  GameState s;
  console::Console& con;
  platform::Random& rng;
  platform::Clock& clock;
  platform::FileChannel& file;
};

// A routine of the game: no arguments but the context, no result.
using Routine = void (*)(Game&);

// The whole part of r x n for a fresh draw r: 0 .. n - 1. The product is taken in double, where
// it is exact, so that a draw just below 1 can never round up to n.
inline float drawBelow(Game& g, double n) { return whole(static_cast<double>(g.rng.next()) * n); }

}  // namespace model
