// A sitting: one run of the program, from its seed. The seed gives the random generator and the
// game clock, whose time of day moves with every key the console takes, so that the same seed
// and the same keys give the same game, screen for screen. A keeper of the game in progress
// may write it out at every command prompt and offer it at the next start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/save_file.h"
#include "saved/keeper.h"

namespace driver {

class Sitting {
 public:
  // Without a save file nothing is kept. With askToResume false a game waiting in the save file
  // is neither offered nor touched.
  Sitting(console::Console& con, platform::FileChannel& files, std::uint32_t seed,
          platform::SaveFile* saveFile = nullptr, bool askToResume = true);
  ~Sitting();
  Sitting(const Sitting&) = delete;
  Sitting& operator=(const Sitting&) = delete;

  // Plays games from the start-up tables until the player declines another.
  void play();

  model::Game& game() { return game_; }
  platform::GameClock& clock() { return clock_; }
  // The seed that replays the sitting: the one it was given, or a resumed game's own.
  std::uint32_t seed() const { return keeper_ ? keeper_->seed() : seed_; }
  // Why the game in progress could not be kept, or empty.
  std::string trouble() const { return keeper_ ? keeper_->trouble() : std::string(); }
  // The keeper of the game in progress, when the sitting keeps one.
  saved::Keeper* keeper() { return keeper_ ? &*keeper_ : nullptr; }

 private:
  console::Console& con_;
  std::uint32_t seed_;
  platform::MixingRandom random_;
  platform::GameClock clock_;
  std::optional<saved::Keeper> keeper_;
  model::Game game_;
};

}  // namespace driver
