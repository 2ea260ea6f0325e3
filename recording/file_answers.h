// What the game's files answered in a sitting, where a replay cannot know it: a step that
// failed and how, a score file that is no longer the game's to use, the name that a file is
// shown by, a page that keeps no files. A recording keeps
// each such answer as an event of its own, ["f", "ZELMO.DAT update: 61"], at the place where
// the game asked (asciinema's players pass over events of a type they do not know); a replay
// gives the same answer at the same place. Every step without one went as a replay's files
// go: it succeeded.
//
// The same two wrappers stand in front of the files of the real program (they tell the
// recorder what a replay could not know) and of a replay (they give back what the recording
// says). A replay takes only answers that the files can give: a failure number of the file
// channel, an errno of the saved game's file, a name of the file asked for.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/save_file.h"
#include "recording/recorder.h"

namespace recording {

// The file of the saved game as the answers name it, whatever the player's file is called.
inline constexpr const char* kSaveAnswers = "ZELMO.SAV";

// A recorded answer that no file gives. It is no std::exception, so that no step of the game
// that takes a file's failure in its stride takes this one: it ends the replay.
class ImpossibleAnswer {
 public:
  explicit ImpossibleAnswer(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept { return what_.c_str(); }

 private:
  std::string what_;
};

// The file channel: failures of every step, and the answers of the questions about the score
// file, against what the replay's files assume (the recording's header says whether the score
// file was the game's to use at the start).
class AnsweredFiles : public platform::FileChannel {
 public:
  AnsweredFiles(platform::FileChannel& inner, Recorder& recorder, bool scoresUsable);

  void close() override { inner_.close(); }
  bool isPlainFileOfPlayer(const std::string& name) const override;
  std::string shownName(const std::string& name) const override;
  bool keepsFiles() const override;
  void openText(const std::string& name) override;
  bool atEnd() override;
  std::string readLine() override;
  void openRecords(const std::string& name, int recordLength) override;
  std::string readRecord(int number) override;
  std::string updateRecord(int number,
                           const std::function<std::string(const std::string&)>& change) override;

 private:
  // Runs a step of the file `name`: its recorded failure when there is one, else the step
  // itself, whose failure is told.
  template <class Step>
  auto answered(const std::string& name, const char* step, Step run) -> decltype(run());

  platform::FileChannel& inner_;
  Recorder& recorder_;
  bool scoresUsable_;
  std::string text_;     // the text file open
  std::string records_;  // the record file open
};

// The saved game's file: the failures of writing it and of ending it, and its name where the end
// page names it. (A game that is not kept at all makes no step that fails, and a replay's,
// which is kept, makes none that fails either: they look the same.)
class AnsweredSaveFile : public platform::SaveFile {
 public:
  AnsweredSaveFile(platform::SaveFile& inner, Recorder& recorder);

  bool lock() override { return inner_.lock(); }
  std::optional<std::string> read() override { return inner_.read(); }
  void write(std::string_view bytes) override;
  bool keepsBytes() const override { return inner_.keepsBytes(); }
  void remove() override;
  void keepAside() override { inner_.keepAside(); }
  std::string name() const override;
  std::string heldElsewhere() const override { return inner_.heldElsewhere(); }

 private:
  platform::SaveFile& inner_;
  Recorder& recorder_;
  // The reasons of recorded failures, in the system's words as the recording gives them; they
  // live as long as the file, as the failures that name them do.
  std::deque<std::unique_ptr<std::error_category>> reasons_;
};

// The saved game of a replay: nothing is kept, every step succeeds.
class ReplaySaveFile : public platform::SaveFile {
 public:
  bool lock() override { return true; }
  std::optional<std::string> read() override { return std::nullopt; }
  void write(std::string_view) override {}
  bool keepsBytes() const override { return false; }
  void remove() override {}
  void keepAside() override {}
  std::string name() const override { return kSaveAnswers; }
};

}  // namespace recording
