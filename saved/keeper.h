// The keeper of the game in progress: at every command prompt it writes the game as it stands
// to the player's saved game in the game's data directory, and ends the file as soon as the game
// ends, before its score is entered, so that an end page is never saved and a game that has
// ended is never offered again. At the start it holds the player's lock for the whole run (one
// program at a time keeps the player's game there) and offers a waiting game to go on. When
// the game cannot be written, the bridge says so once on its message line, and once more when a
// later write succeeds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/game.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "platform/save_file.h"
#include "saved/saved_game.h"

namespace saved {

class Keeper : public model::Keeper {
 public:
  // The generator and the clock are those of the game (the ones in its context); the seed is
  // the sitting's. With askToResume false a waiting game is neither offered nor touched: the
  // run plays a new game and keeps nothing, so the waiting one stays as it is.
  Keeper(platform::SaveFile& file, platform::MixingRandom& random, platform::GameClock& clock,
         std::uint32_t seed, bool askToResume = true);

  // Before the welcome text: takes the lock, reads a waiting game and asks whether it goes on.
  // A game that goes on is put back in place, screen included. Messages about the file wait
  // for a key before the welcome text clears them. The keys answered here are not the game's:
  // the game clock stands where it stood before (or where the saved game left it).
  bool resume(model::Game& g) override;
  void atCommandPrompt(model::Game& g) override;
  void gameEnded(model::Game& g) override;
  std::string endTrouble() const override { return endTrouble_; }

  // The seed that replays the game: the sitting's, or a resumed game's own.
  std::uint32_t seed() const { return seed_; }
  // Whether the game in progress is kept at its command prompts.
  bool keeping() const { return keeping_; }
  void resumedHere() override;
  // Why the game in progress is not kept at this moment (the last write failed), or empty.
  const std::string& trouble() const { return trouble_; }

  // Where the sitting's recording stands, asked at every save; the place of a resumed game's
  // recording is put back into resumedRecording().
  void recordingPlace(std::function<RecordingPlace()> place) { recordingPlace_ = std::move(place); }
  const RecordingPlace& resumedRecording() const { return resumedRecording_; }

  // The game as it stands, with the generator, the clock and the screen.
  SavedGame take(const model::Game& g) const;
  // Puts a saved game in place.
  void putBack(model::Game& g, const SavedGame& game);

 private:
  // Takes the lock, reads a waiting game and offers it; true when it goes on.
  bool offer(model::Game& g);
  // Offers the game that the file holds. Seldom run (only where a game waits), its code is kept
  // apart from the game's (cold).
  [[gnu::cold]] bool offerWaiting(model::Game& g, const std::string& bytes);
  void notice(model::Game& g, const std::string& text);
  // Asks a question until it is answered with Y or N; true for Y.
  bool ask(model::Game& g, const std::string& question);
  void note(const std::exception& e);

  platform::SaveFile& file_;
  platform::MixingRandom& random_;
  platform::GameClock& clock_;
  std::uint32_t seed_;
  bool askToResume_;
  bool keeping_ = false;
  std::string trouble_;
  std::string endTrouble_;
  std::function<RecordingPlace()> recordingPlace_;
  RecordingPlace resumedRecording_;
};

}  // namespace saved
