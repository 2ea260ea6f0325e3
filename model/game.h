// Game: the context that every routine of the game receives. It holds the one GameState
// record and the platform the game runs on: the console, the random generator, the clock, the
// file channel and the keeper of the game in progress. There are no globals; whoever runs a
// game builds one Game.
#pragma once

#include <string>

#include "console/console.h"
#include "model/game_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

namespace model {

struct Game;

// What a game came to, as its end pages tell it once they know: how it ended, the rating of a
// won game and the initials as the score file keeps them (the bytes of the PC character set,
// blanks where none were typed; empty when the rating has no place in the table).
struct Ending {
  enum class Kind { kWin, kLoss, kSelfDestruct };
  Kind kind = Kind::kLoss;
  long rating = 0;
  std::string initials;
};

// Keeps the game in progress where it outlives the program. The driver asks it once, before the
// welcome text, whether a game kept by an earlier run goes on; tells it at every command
// prompt, where it takes the game as it stands; and tells it when a game has ended.
class Keeper {
 public:
  virtual ~Keeper() = default;
  // True when a kept game has been put back in place, to go on at its command prompt.
  virtual bool resume(Game& g) = 0;
  virtual void atCommandPrompt(Game& g) = 0;
  virtual void gameEnded(Game& g) = 0;
  // After gameEnded: what the end page says when the game's end could not be made final (the
  // kept game could be offered again, so a won game is not scored); empty when it is final.
  virtual std::string endTrouble() const { return {}; }
  // Once the options of a new game are chosen and its galaxy is made.
  virtual void gameBegun(Game&) {}
  // Once a game's end pages are done (a won game's initials entered), before the question of
  // another game.
  virtual void endPagesDone(Game&) {}
  // Between the two: what the game came to, once the end pages know it.
  virtual void gameCameTo(Game&, const Ending&) {}
  // A replay has come to the command prompt where a later run resumed the game: from here on
  // the keeper stands as that run's did, keeping the game and with nothing to say yet.
  virtual void resumedHere() {}
  // Around an exchange that is not part of the game (the offer to send a won game to a hall of
  // fame, which a replay has not): nothing of it is the game's, and the screen after it is the
  // one before it.
  virtual void asideBegins(Game&) {}
  virtual void asideEnds(Game&) {}
};

// Sends the sitting's recording to a hall of fame when the player agrees at the end of a won
// game, and tells in one line what became of it. The program sets one up when it was given a
// hall's address; tests and headless play have none.
class HallSender {
 public:
  virtual ~HallSender() = default;
  // The hall's host, as the question names it.
  virtual std::string host() const = 0;
  // Sends the recording as it stands; the line that says what became of it. It never takes
  // more than a few seconds, whatever the network does.
  virtual std::string send() = 0;
};

struct Game {
  Game(console::Console& console, platform::Random& random, platform::Clock& clock_,
       platform::FileChannel& files)
      : con(console), rng(random), clock(clock_), file(files) {}

  GameState s;
  console::Console& con;
  platform::Random& rng;
  platform::Clock& clock;
  platform::FileChannel& file;
  // Where the game in progress is kept; none in tests and headless play unless they set one.
  Keeper* keeper = nullptr;
  // A line shown above the first question of every game, such as the daily galaxy's
  // "The galaxy of 2026-12-25."; none when empty.
  std::string opening;
  // Where won games may be sent; none unless the program was given a hall.
  HallSender* hall = nullptr;
};

// A routine of the game: no arguments but the context, no result.
using Routine = void (*)(Game&);

// The whole part of r x n for a fresh draw r: 0 .. n - 1. The product is taken in double, where
// it is exact, so that a draw just below 1 can never round up to n.
inline float drawBelow(Game& g, double n) { return whole(static_cast<double>(g.rng.next()) * n); }

}  // namespace model
