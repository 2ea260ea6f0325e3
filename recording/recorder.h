// The recorder: a terminal in front of the real one that sees every screen at every wait for a
// key and every pause, and every key that the game takes, and turns them into the recording's
// events. Its screens are written by a writer of its own for the fixed 80 x 25 xterm-256color,
// so that the window that the game is played in, and whether keys typed ahead let the real
// terminal skip a screen, change nothing of what is recorded: the same keys give the same
// events. Where the events go is the sink's business: the file of a sitting, or the checker
// of a replay.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "model/game.h"
#include "recording/outcome.h"
#include "wire/screen_writer.h"

namespace recording {

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void event(char type, std::string_view data) = 0;
  // At every command prompt of a game. True when the screen starts afresh there (a resumed
  // game: the terminal it was played on is not the one before).
  virtual bool commandPrompt() { return false; }
  // Before an exchange that is not the game's: what is recorded so far goes where it goes (the
  // file of a sitting has all of it, so that the hall is sent the game's end).
  virtual void settle() {}
  // The game waits for a key, its screen recorded: whatever keeps the events may take them now.
  virtual void waiting() {}
  // What the game's files answered that a replay cannot know (file_answers.h): the recording
  // keeps it as an event of its own.
  virtual void told(std::string_view answer) { event('f', answer); }
  // A replay's side of it: the recorded answer of the step ("ZELMO.SAV write"), taken from the
  // recording when its next event is that step's; none when the step went as a replay's go.
  virtual std::optional<std::string> recorded(std::string_view) { return std::nullopt; }
  // At a command prompt, after commandPrompt(): when the sitting has stopped, or started again,
  // being recorded, the answer that the bridge's line says (recordingNewsLine).
  virtual std::optional<std::string> recordingNews() { return std::nullopt; }
};

// The bridge's line for what recordingNews() answers: a reason ("disk full") or "again".
std::string recordingNewsLine(std::string_view answer);
// The answers that recordingNews() can give: the short reasons of a file's failure, and "again".
bool isRecordingAnswer(std::string_view answer);

class Recorder : public console::Terminal {
 public:
  Recorder(console::Terminal& inner, EventSink& sink);

  // The screen shown must stand as it is until the wait or the pause that follows it (the
  // console's own screen does), which is when the recorder reads it.
  void show(const console::Screen& screen) override;
  console::Key waitKey() override;
  void beep() override;
  void sleep(std::chrono::milliseconds duration) override;
  void dropTypedKeys() override { inner_.dropTypedKeys(); }

  // While muted nothing is recorded (the questions about a saved game are not the game's).
  void mute(bool on) { muted_ = on; }
  // An exchange that is not the game's: nothing of it is recorded, and after it the recorder
  // stands where it stood before, as though its screens had never been shown.
  void asideBegins() {
    muted_ = true;
    if (shown_ && showing_ != nullptr) beforeAside_ = *showing_;
    shownBeforeAside_ = shown_;
  }
  void asideEnds() {
    muted_ = false;
    showing_ = &beforeAside_;
    shown_ = shownBeforeAside_;
  }
  // The next screen is written whole, as to a terminal that shows nothing yet.
  void repaint() {
    writer_.forget();
    sameAsLast_ = false;
  }
  void marker(std::string_view text);
  // The files' answers, kept while the recording listens (never while muted) and given back by
  // a replay's recording whenever asked.
  void told(std::string_view answer) {
    if (!muted_) sink_.told(answer);
  }
  std::optional<std::string> recorded(std::string_view step) { return sink_.recorded(step); }
  EventSink& sink() { return sink_; }
  // The screen as it stands, at the end of the sitting.
  void finish() { screenEvent(); }
  // The bytes of the screens recorded so far, as the terminal got them.
  std::uint64_t screenBytes() const { return screenBytes_; }
  // Keeps every key recorded, each as one byte of its length and its xterm bytes, while
  // `labels` is off (a replay's verdict names each game by them).
  void logKeys() { logging_ = true; }
  void labelling(bool labels) { labelling_ = labels; }
  const std::string& keyLog() const { return keyLog_; }

 private:
  void screenEvent();

  console::Terminal& inner_;
  EventSink& sink_;
  wire::ScreenWriter writer_;
  std::array<bool, console::kRows> changedRows_{};
  const console::Screen* showing_ = nullptr;  // the screen of the last show
  console::Screen recorded_;  // the screen of the last event of a screen
  bool sameAsLast_ = false;   // recorded_ is what the writer last brought the terminal to
  bool shown_ = false;   // a screen was shown since the last event of a screen
  bool muted_ = false;
  console::Screen beforeAside_;
  bool shownBeforeAside_ = false;
  std::string bell_;     // a beep waits for the next screen
  std::string out_;
  std::uint64_t screenBytes_ = 0;
  bool logging_ = false;
  bool labelling_ = false;
  std::string keyLog_;
};

// What the game's keeper of a sitting tells the recording: it stands in front of the keeper of
// the game in progress (when there is one), adds the markers of each game's start and end,
// takes note of each game's outcome, and lets the sink flush at every command prompt before
// the game in progress is written, so that the saved game never names more of the recording
// than the disk holds.
class Chapters : public model::Keeper {
 public:
  // `resumed` is asked after a saved game went on: where its recording stood; it returns false
  // when the recording cannot go on there.
  Chapters(Recorder& recorder, EventSink& sink, model::Keeper* inner);

  bool resume(model::Game& g) override;
  void atCommandPrompt(model::Game& g) override;
  void gameEnded(model::Game& g) override;
  void gameBegun(model::Game& g) override;
  void endPagesDone(model::Game& g) override;
  void gameCameTo(model::Game& g, const model::Ending& ending) override;
  std::string endTrouble() const override { return inner_ != nullptr ? inner_->endTrouble() : ""; }
  void asideBegins(model::Game& g) override;
  void asideEnds(model::Game& g) override;

  // The keeper of the game in progress that the chapters stand in front of (none: no keeper).
  void inner(model::Keeper* keeper) { inner_ = keeper; }
  // Called when a saved game went on, before anything of it is recorded.
  void onResume(std::function<void()> hook) { onResume_ = std::move(hook); }
  // The games of the sitting so far; the first `earlier` of a resumed sitting are not known.
  const std::vector<GameOutcome>& games() const { return games_; }
  void startNumbering(int gamesBefore) { number_ = gamesBefore; }
  int gamesBegun() const { return number_; }
  // A game is in progress (begun or resumed, not ended).
  bool inGame() const { return inGame_; }

 private:
  Recorder& recorder_;
  EventSink& sink_;
  model::Keeper* inner_;
  std::function<void()> onResume_;
  std::vector<GameOutcome> games_;
  int number_ = 0;
  bool inGame_ = false;
  bool told_ = false;  // the end pages have told what the last game came to
};

// The marker texts.
std::string beginMarker(const GameOutcome& game);
std::string endMarker(const GameOutcome& game);

}  // namespace recording
