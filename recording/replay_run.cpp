// The replay of a recording, checked event by event.
#include "recording/replay_run.h"

#include <algorithm>

#include "driver/daily.h"
#include "recording/file_answers.h"
#include "recording/recorded_sitting.h"
#include "recording/recorder.h"
#include "recording/replay_files.h"
#include "wire/key_bytes.h"

namespace recording {

namespace {

bool sameKeys(const std::vector<console::Key>& a, const std::vector<console::Key>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const console::Key& x, const console::Key& y) {
    return x.code == y.code && x.special == y.special;
  });
}

// The recording has no event left for what the game does next.
struct RecordingOver {};
// A line of the recording that is no event, found where the game's files asked for an answer.
struct UnreadableLine {
  std::string what;
};

std::string typeName(char type) {
  switch (type) {
    case 'o':
      return "a screen";
    case 'i':
      return "a key";
    case 'f':
      return "an answer of the game's files";
    default:
      return "a marker";
  }
}

std::string place(const Event& e) {
  return "at " + clockText(e.millis) + " (line " + std::to_string(e.line) + ")";
}

// Takes the game's events one by one and holds them against the recording's.
class Checker : public EventSink {
 public:
  explicit Checker(EventSource& events) : events_(events) {}

  void event(char type, std::string_view data) override {
    const Event* next = events_.peek();
    if (next == nullptr) throw RecordingOver{};
    const Event& e = *next;
    if (e.type != type) {
      throw Mismatch("differs " + place(e) + ": the game shows " + typeName(type) +
                         " where the recording has " + typeName(e.type),
                     at_);
    }
    const bool same = type == 'i' ? sameKeys(wire::keysOf(e.data), wire::keysOf(data)) : e.data == data;
    if (!same) {
      throw Mismatch("differs " + place(e) + ": " +
                         (type == 'o'   ? std::string("the screen is not the game's")
                          : type == 'i' ? std::string("the key is not the one the game took")
                                        : "the marker says \"" + e.data.substr(0, 60) +
                                              "\" where the game says \"" + std::string(data) + "\""),
                     at_);
    }
    events_.take();
    ++at_;
  }

  bool commandPrompt() override {
    const Event* next = events_.peek();
    if (next != nullptr && next->type == 'm' && next->data == "resumed") {
      events_.take();
      ++at_;
      return true;
    }
    return false;
  }

  // The answers come from the recording; the game's own go nowhere.
  void told(std::string_view) override {}
  std::optional<std::string> recorded(std::string_view step) override {
    const Event* next = nullptr;
    try {
      next = events_.peek();
    } catch (const NotARecording& e) {
      // A file's step may take a failure in its stride: this one must end the replay.
      throw UnreadableLine{e.what()};
    }
    if (next == nullptr || next->type != 'f' || next->data.size() < step.size() + 2 ||
        !next->data.starts_with(step) || next->data.compare(step.size(), 2, ": ") != 0) {
      return std::nullopt;
    }
    std::string answer = next->data.substr(step.size() + 2);
    lastAnswer_ = place(*next);
    events_.take();
    ++at_;
    return answer;
  }
  std::optional<std::string> recordingNews() override {
    std::optional<std::string> answer = recorded("recording");
    if (answer && !isRecordingAnswer(*answer)) {
      throw ImpossibleAnswer("the recording says that its file answered \"" +
                             answer->substr(0, 60) + "\", which no file answers");
    }
    return answer;
  }
  // Where the last answer taken stands in the recording.
  const std::string& lastAnswer() const { return lastAnswer_; }

  // The key of the next event, which must be one.
  console::Key nextKey() {
    const Event* next = events_.peek();
    if (next == nullptr) throw RecordingOver{};
    const Event& e = *next;
    if (e.type != 'i') {
      throw Mismatch("differs " + place(e) + ": the game waits for a key where the recording has " +
                         typeName(e.type),
                     at_);
    }
    const std::vector<console::Key> keys = wire::keysOf(e.data);
    if (keys.size() != 1) throw Mismatch("differs " + place(e) + ": not one key", at_);
    return keys.front();
  }

  std::size_t at() const { return at_; }

 private:
  EventSource& events_;
  std::size_t at_ = 0;
  std::string lastAnswer_;
};

// The keys of the recording, the screens on the view.
class ReplayInput : public console::Terminal {
 public:
  ReplayInput(Checker& checker, console::Terminal& view, const BeforeKey& beforeKey)
      : checker_(checker), view_(view), beforeKey_(beforeKey) {}

  void show(const console::Screen& screen) override { view_.show(screen); }
  console::Key waitKey() override {
    const console::Key key = checker_.nextKey();
    if (beforeKey_) beforeKey_(checker_.at());
    return key;
  }
  void beep() override { view_.beep(); }
  // A pause of the game is the view's to take (the terminal replay shows the torpedo's track).
  void sleep(std::chrono::milliseconds duration) override { view_.sleep(duration); }

 private:
  Checker& checker_;
  console::Terminal& view_;
  const BeforeKey& beforeKey_;
};

// The events of a whole recording.
class EventList : public EventSource {
 public:
  explicit EventList(const std::vector<Event>& events) : events_(events) {}
  const Event* peek() override { return at_ < events_.size() ? &events_[at_] : nullptr; }
  void take() override { ++at_; }

 private:
  const std::vector<Event>& events_;
  std::size_t at_ = 0;
};

}  // namespace

RunResult runReplay(const Cast& cast, console::Terminal& view, const BeforeKey& beforeKey) {
  EventList events(cast.events);
  return runReplay(cast.header, events, view, beforeKey);
}

RunResult runReplay(const Header& header, EventSource& events, console::Terminal& view,
                    const BeforeKey& beforeKey) {
  Checker checker(events);
  ReplayInput input(checker, view, beforeKey);
  ReplayFiles files(header.scores, header.help);
  ReplaySaveFile saveFile;
  SittingStart start;
  start.seed = header.seed;
  if (header.daily) start.daily = driver::parseDay(*header.daily);
  start.scoresUsable = header.scores.has_value();
  RecordedSitting sitting(input, &checker, files, &saveFile, start);
  sitting.recorder()->logKeys();
  RunResult result;
  try {
    sitting.play();
    sitting.recorder()->finish();
    result.sittingEnded = true;
  } catch (const RecordingOver&) {
  } catch (const UnreadableLine& e) {
    throw NotARecording(e.what);
  } catch (const ImpossibleAnswer& e) {
    throw Mismatch("differs " + checker.lastAnswer() + ": " + e.what(), checker.at());
  }
  result.eventsUsed = checker.at();
  result.games = sitting.chapters()->games();
  result.keys = sitting.recorder()->keyLog();
  return result;
}

}  // namespace recording
