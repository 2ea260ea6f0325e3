// The keeper of the game in progress.
#include "saved/keeper.h"

#include <filesystem>
#include <system_error>

#include "bridge/dialogue.h"
#include "console/numbers.h"
#include "model/bridge_layout.h"
#include "platform/reasons.h"

namespace saved {

namespace {

bool isYes(const std::string& key) { return key == "Y" || key == "y"; }
bool isNo(const std::string& key) { return key == "N" || key == "n"; }

// A figure of the question, without the sign place of the number format.
std::string figure(float x) {
  std::string text = console::numberText(x);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

}  // namespace

Keeper::Keeper(platform::SaveFile& file, platform::MixingRandom& random,
               platform::GameClock& clock, std::uint32_t seed, bool askToResume)
    : file_(file), random_(random), clock_(clock), seed_(seed), askToResume_(askToResume) {}

void Keeper::note(const std::exception& e) { trouble_ = platform::fullReason(e); }

void Keeper::notice(model::Game& g, const std::string& text) {
  if (g.s.clearBetweenScreens != 0) g.con.clearScreen();
  bridge::putMessage(g.con, text);
  bridge::waitForKey(g);
}

bool Keeper::ask(model::Game& g, const std::string& question) {
  g.con.putText("     " + question + " ");
  for (;;) {
    // Only Y or N answers: a stray key neither deletes a game nor throws one away.
    const std::string key = g.con.readKey();
    if (isYes(key) || isNo(key)) {
      g.con.putLine(key);
      return isYes(key);
    }
  }
}

bool Keeper::resume(model::Game& g) {
  // The keys answered here are not the game's: unless a saved game goes on, the game clock
  // stands where it stood, so the seed gives the same game with or without these questions.
  const platform::GameClock before = clock_;
  if (offer(g)) return true;
  clock_ = before;
  return false;
}

bool Keeper::offer(model::Game& g) {
  try {
    if (!file_.lock()) {
      notice(g, "Another game is being played " + file_.heldElsewhere() +
                    ": this one is not saved.");
      return false;
    }
  } catch (const std::exception& e) {
    note(e);
    return false;
  }

  std::optional<std::string> bytes;
  try {
    bytes = file_.read();
  } catch (const platform::NotPlainFile&) {
    notice(g, "The game is not saved: " + file_.name() + " is not a plain file of yours.");
    return false;
  } catch (const platform::NotPlayers&) {
    // Neither offered nor removed: it is someone else's game.
    notice(g, "The game is not saved: " + file_.name() +
                  " belongs to another user and was left alone.");
    return false;
  } catch (const std::system_error& e) {
    notice(g, "The game is not saved: " + file_.name() + " cannot be read (" +
                  e.code().message() + ").");
    return false;
  }
  keeping_ = true;
  // No file, or the empty one that a game that ended leaves where its file could not go.
  if (!bytes || bytes->empty()) return false;
  return offerWaiting(g, *bytes);
}

bool Keeper::offerWaiting(model::Game& g, const std::string& bytes) {
  SavedGame saved;
  try {
    saved = readSavedGame(bytes);
  } catch (const Refused& refused) {
    std::string text = file_.name() + " is " + refused.what();
    try {
      file_.keepAside();
      text += "; kept as " + std::filesystem::path(file_.name()).filename().string() +
              ".bad, a new game starts.";
    } catch (const std::exception& e) {
      // Neither put aside nor overwritten: it stays for the player to look at.
      note(e);
      keeping_ = false;
      text += " and cannot be resumed.";
    }
    notice(g, text);
    return false;
  }

  if (!askToResume_) {
    // A new game was asked for: the waiting one stays, and so this run keeps nothing.
    keeping_ = false;
    return false;
  }
  if (g.s.clearBetweenScreens != 0) g.con.clearScreen();
  const std::string waiting = "A game saved on stardate " + figure(saved.state.stardate) +
                              " (level " + figure(saved.state.galaxySize - 4) +
                              ") is waiting. Resume it (Y or N)?";
  if (ask(g, waiting) || !ask(g, "Start a new game and delete the saved one (Y or N)?")) {
    putBack(g, saved);
    return true;
  }
  try {
    file_.remove();
  } catch (const std::exception&) {
    // The new game's first write takes its place, or says why it cannot.
  }
  return false;
}

SavedGame Keeper::take(const model::Game& g) const {
  SavedGame game;
  game.seed = seed_;
  game.randomState = random_.state();
  game.clockStart = clock_.start();
  game.keysTaken = clock_.keys();
  game.state = g.s;
  game.screen = g.con.screen();
  game.colour = g.con.attribute();
  if (recordingPlace_) game.recording = recordingPlace_();
  return game;
}

void Keeper::putBack(model::Game& g, const SavedGame& game) {
  g.s = game.state;
  random_ = platform::MixingRandom(game.randomState);
  clock_ = platform::GameClock(game.clockStart, game.keysTaken);
  seed_ = game.seed;
  resumedRecording_ = game.recording;
  g.con.restoreScreen(game.screen);
  g.con.setColor(game.colour.fg + (game.colour.blink ? 16 : 0), game.colour.bg,
                 game.screen.border);
}

void Keeper::atCommandPrompt(model::Game& g) {
  if (!keeping_) return;
  // The bridge as it stands is on the screen before the file is written: however slow the
  // disk or the browser's storage, the player sees the command's outcome at once.
  g.con.flush();
  try {
    file_.write(file_.keepsBytes() ? writeSavedGame(take(g)) : std::string());
  } catch (const std::exception& e) {
    // Said once, when the game stops being kept; the command input wipes the line.
    if (trouble_.empty()) {
      g.con.putAlert(model::layout::kMessage,
                     "The game in progress is not being kept: " + platform::shortReason(e) + ".");
    }
    note(e);
    return;
  }
  if (!trouble_.empty()) {
    g.con.putAlert(model::layout::kMessage, "The game in progress is kept again.");
    trouble_.clear();
  }
}

void Keeper::resumedHere() {
  keeping_ = true;
  trouble_.clear();
  endTrouble_.clear();
}

void Keeper::gameEnded(model::Game&) {
  endTrouble_.clear();
  if (!keeping_) return;
  // What was not written no longer matters: the game is over.
  trouble_.clear();
  try {
    file_.remove();
  } catch (const std::exception& e) {
    // Neither removed nor emptied: the game could be offered again, so it is not scored.
    endTrouble_ = std::filesystem::path(file_.name()).filename().string() +
                  " still holds this game (" + platform::fullReason(e) + "): delete it to end the game.";
  }
}

}  // namespace saved
