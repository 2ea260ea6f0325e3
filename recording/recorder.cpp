// The recorder and the chapters of a sitting.
#include "recording/recorder.h"

#include <algorithm>
#include <cstring>

#include "console/glyphs.h"
#include "console/numbers.h"
#include "model/bridge_layout.h"
#include "model/game_state.h"
#include "wire/key_bytes.h"
#include "wire/xterm.h"

namespace recording {

namespace {

// Turns a sitting into recorded events. Showing a screen only remembers it; the next wait or pause
// writes what changed since the last recorded screen, and a wait then records the key taken. The
// chapters sit in the game's keeper calls, put markers between those events and pass the calls on
// to the inner keeper when there is one. They also switch the recorder's muting and key labelling,
// so the order of their calls decides what is recorded and which keys are logged.
std::string figure(float x) {
  std::string text = console::numberText(x);
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

Recorder::Recorder(console::Terminal& inner, EventSink& sink)
    : inner_(inner), sink_(sink), writer_(wire::xtermCapabilities()) {
  writer_.resize(console::kRows, console::kCols);
}

// Only the address is kept, so of several screens shown before one wait the last alone is
// recorded.
void Recorder::show(const console::Screen& screen) {
  inner_.show(screen);
  showing_ = &screen;
  shown_ = true;
}

void Recorder::screenEvent() {
  if (muted_ || !shown_ || showing_ == nullptr) return;
  shown_ = false;
  out_.clear();
  const console::Screen& last = *showing_;
  // Most events change a few rows of the screen: when the writer was last given the screen of
  // the last event, only the rows that differ from it are painted and looked at again, and a
  // screen just like it costs nothing to write (a paste of thousands of keys into a full line
  // waits at the same screen each time).
  static_assert(sizeof(console::Cell) == 4, "cells compare as bytes");
  bool same = sameAsLast_ && last.cursorRow == recorded_.cursorRow &&
              last.cursorCol == recorded_.cursorCol &&
              last.cursorShown() == recorded_.cursorShown();
  // After repaint() this is skipped, since recorded_ no longer says what the terminal shows, and
  // the whole screen is written even if its cells are equal.
  if (sameAsLast_) {
    for (int r = 0; r < console::kRows; ++r) {
      const auto& row = last.cells[static_cast<std::size_t>(r)];
      const bool differs =
          std::memcmp(&row, &recorded_.cells[static_cast<std::size_t>(r)], sizeof row) != 0;
      // Set for equal rows too, so no flag is left over from an earlier event.
      changedRows_[static_cast<std::size_t>(r)] = differs;
      if (!differs) continue;
      same = false;
      recorded_.cells[static_cast<std::size_t>(r)] = row;
    }
  }
  if (!same) {
    std::span<const bool> rows(changedRows_);
    // The copy must come before the writer runs: the callback below reads its cells from
    // recorded_, not from the screen shown.
    if (!sameAsLast_) {
      recorded_.cells = last.cells;
      rows = {};
    }
    // The rows that changed are in recorded_ already; the writer asks for those.
    writer_.updateRows(
        [this](int r, std::span<wire::Paint> cells) {
          const auto& row = recorded_.cells[static_cast<std::size_t>(r)];
          for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = wire::xtermPaint(row[c]);
        },
        rows, std::min(last.cursorRow, console::kRows) - 1,
        std::min(last.cursorCol, console::kCols) - 1, last.cursorShown(), out_);
    // The cursor is kept as it came, while the writer got it counted from 0 and clamped: with 25
    // rows, a cursorRow of 26 is written as 24 but stays 26 here for the next comparison.
    recorded_.cursorRow = last.cursorRow;
    recorded_.cursorCol = last.cursorCol;
    recorded_.cursorVisible = last.cursorVisible;
    recorded_.editing = last.editing;
    recorded_.border = last.border;
    sameAsLast_ = true;
  }
  // The bell follows the paints, and makes an event by itself when the screen has not changed.
  out_ += bell_;
  bell_.clear();
  if (out_.empty()) return;
  screenBytes_ += out_.size();
  sink_.event('o', out_);
}

// The screen goes out before the wait, so the recording has it ahead of the key that answers it.
// The key is recorded only after the inner terminal gives it; in a replay that terminal just looks
// at the recorded key, and the event sent here takes it.
console::Key Recorder::waitKey() {
  screenEvent();
  if (!muted_) sink_.waiting();
  const console::Key key = inner_.waitKey();
  if (!muted_) {
    const std::string bytes = wire::xtermKey(key);
    sink_.event('i', bytes);
    if (logging_ && !labelling_) {
      // A key of three bytes takes four in the log: a byte of value 3, then its own.
      keyLog_ += static_cast<char>(bytes.size());
      keyLog_ += bytes;
    }
  }
  return key;
}

void Recorder::beep() {
  inner_.beep();
  // Assigned, not appended: two beeps before the same screen are recorded as one.
  if (!muted_) bell_ = "\a";
}

void Recorder::sleep(std::chrono::milliseconds duration) {
  screenEvent();
  inner_.sleep(duration);
}

void Recorder::marker(std::string_view text) {
  if (!muted_) sink_.event('m', text);
}

std::string recordingNewsLine(std::string_view answer) {
  if (answer == "again") return "The sitting is recorded again.";
  return "The sitting is not being recorded: " + std::string(answer) + ".";
}

// A replay ends with a mismatch on an answer outside this list, so a new reason must be added here
// before a recording that holds it can be replayed.
bool isRecordingAnswer(std::string_view answer) {
  static constexpr std::string_view kAnswers[] = {"again",          "disk full",    "no permission",
                                                  "read-only disk", "no directory", "name taken",
                                                  "not your file",  "not your folder",
                                                  "disk error"};
  return std::find(std::begin(kAnswers), std::end(kAnswers), answer) != std::end(kAnswers);
}

std::string beginMarker(const GameOutcome& game) {
  return "game " + std::to_string(game.number) + ", level " + std::to_string(game.level) +
         (game.deflectors ? ", with deflector screens" : "");
}

std::string endMarker(const GameOutcome& game) {
  switch (game.end) {
    case GameOutcome::End::kWon:
      return "won: rating " + std::to_string(game.rating) +
             (game.initials.empty() ? std::string() : ", initials " + game.initials);
    case GameOutcome::End::kLost:
      return "lost on stardate " + figure(game.stardate);
    case GameOutcome::End::kSelfDestructed:
      return "self-destructed";
    case GameOutcome::End::kNotFinished:
      break;
  }
  return "not finished";
}

Chapters::Chapters(Recorder& recorder, EventSink& sink, model::Keeper* inner)
    : recorder_(recorder), sink_(sink), inner_(inner) {}

// Muting covers the inner keeper's questions and is undone on a throw as well, or what follows in
// the sitting would go unrecorded.
bool Chapters::resume(model::Game& g) {
  if (inner_ == nullptr) return false;
  recorder_.mute(true);
  bool resumed = false;
  try {
    resumed = inner_->resume(g);
  } catch (...) {
    recorder_.mute(false);
    throw;
  }
  recorder_.mute(false);
  if (resumed) {
    // The hook runs before number_ is read, so it can still set the numbering; a resumed game does
    // not raise the count as a begun one does.
    if (onResume_) onResume_();
    inGame_ = true;
    GameOutcome game;
    game.number = number_;
    // A galaxySize of 4 to 8 gives level 0 to 4.
    game.level = static_cast<int>(g.s.galaxySize) - 4;
    game.deflectors = g.s.shieldsMode == "Y";
    games_.push_back(game);
    recorder_.repaint();
    recorder_.marker("resumed");
  }
  return resumed;
}

void Chapters::atCommandPrompt(model::Game& g) {
  if (sink_.commandPrompt()) {
    // A replay has come to where a later run resumed the game: that run's terminal and keeper
    // take it from here.
    recorder_.repaint();
    if (inner_ != nullptr) inner_->resumedHere();
  }
  if (const std::optional<std::string> news = sink_.recordingNews()) {
    g.con.putAlert(model::layout::kRecordingMessage, recordingNewsLine(*news));
  }
  if (inner_ != nullptr) inner_->atCommandPrompt(g);
}

void Chapters::gameEnded(model::Game& g) {
  inGame_ = false;
  told_ = false;
  // What was played ends here; the keys of the end pages only label the game.
  if (!games_.empty()) games_.back().keysEnd = recorder_.keyLog().size();
  recorder_.labelling(true);
  if (inner_ != nullptr) inner_->gameEnded(g);
}

void Chapters::gameCameTo(model::Game& g, const model::Ending& ending) {
  if (!games_.empty()) {
    GameOutcome& game = games_.back();
    // Tells endPagesDone to keep this outcome rather than work one out from the game's state.
    told_ = true;
    game.initials.clear();
    switch (ending.kind) {
      case model::Ending::Kind::kWin:
        game.end = GameOutcome::End::kWon;
        game.rating = ending.rating;
        // The initials are bytes of the PC character set: the recording has their glyphs.
        for (char c : trimmed(ending.initials)) {
          console::appendUtf8(game.initials, console::pcGlyph(static_cast<unsigned char>(c)));
        }
        break;
      case model::Ending::Kind::kLoss:
        game.end = GameOutcome::End::kLost;
        break;
      case model::Ending::Kind::kSelfDestruct:
        game.end = GameOutcome::End::kSelfDestructed;
        break;
    }
  }
  if (inner_ != nullptr) inner_->gameCameTo(g, ending);
}

void Chapters::gameBegun(model::Game& g) {
  GameOutcome game;
  game.number = ++number_;
  game.level = static_cast<int>(g.s.galaxySize) - 4;
  game.deflectors = g.s.shieldsMode == "Y";
  games_.push_back(game);
  inGame_ = true;
  recorder_.marker(beginMarker(game));
  if (inner_ != nullptr) inner_->gameBegun(g);
}

void Chapters::endPagesDone(model::Game& g) {
  const model::GameState& s = g.s;
  // Off again before the next game, whose keys belong in the log.
  recorder_.labelling(false);
  if (!games_.empty()) {
    GameOutcome& game = games_.back();
    game.stardate = s.stardate;
    // End pages that a failure cut short told nothing: the game's own end stands, unrated.
    if (!told_) {
      game.end = s.gameOver == model::kWon ? GameOutcome::End::kWon : GameOutcome::End::kLost;
      game.rating = 0;
      game.initials.clear();
    }
    if (game.end == GameOutcome::End::kWon) {
      game.cruisers = static_cast<int>(s.enemiesAtStart);
      // Whole parts are subtracted, not the dates themselves: from 2300.9 to 2305.1 is 5 years,
      // though only 4.2 have passed.
      game.years = static_cast<int>(s.stardate) - static_cast<int>(s.startDate);
    }
    recorder_.marker(endMarker(game));
  }
  told_ = false;
  if (inner_ != nullptr) inner_->endPagesDone(g);
}

void Chapters::asideBegins(model::Game& g) {
  sink_.settle();
  recorder_.asideBegins();
  if (inner_ != nullptr) inner_->asideBegins(g);
}

void Chapters::asideEnds(model::Game& g) {
  recorder_.asideEnds();
  if (inner_ != nullptr) inner_->asideEnds(g);
}

}  // namespace recording
