// A sitting put together once, as the terminal program, the page and a replay all play it: the
// recorder in front of the terminal (when the sitting is recorded, or replayed), the console,
// the game's files and its saved game with their answers told to the recording (or given back
// by it), the sitting of the seed with its generator, game clock and keeper, and the chapters
// in front of that keeper. What a replay verifies is thus played the way the game was.
#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "console/terminal.h"
#include "driver/daily.h"
#include "driver/sitting.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "recording/file_answers.h"
#include "recording/recorder.h"

namespace recording {

struct SittingStart {
  std::uint32_t seed = 0;
  std::optional<driver::Day> daily;  // the day's galaxy
  bool offerSaved = true;            // a waiting game is offered (not with --new or --daily)
  bool scoresUsable = true;          // the score file was the game's to use at the start
};

class RecordedSitting {
 public:
  // With a sink, the sitting is recorded (or replayed) through it; without one nothing is. The
  // save file may be none: nothing is kept.
  RecordedSitting(console::Terminal& terminal, EventSink* sink, platform::FileChannel& files,
                  platform::SaveFile* saveFile, const SittingStart& start);
  RecordedSitting(const RecordedSitting&) = delete;
  RecordedSitting& operator=(const RecordedSitting&) = delete;

  // Plays games until the player declines another.
  void play() { sitting_.play(); }

  driver::Sitting& sitting() { return sitting_; }
  model::Game& game() { return sitting_.game(); }
  console::Console& console() { return con_; }
  // None when the sitting is not recorded.
  Recorder* recorder() { return recorder_ ? &*recorder_ : nullptr; }
  Chapters* chapters() { return chapters_ ? &*chapters_ : nullptr; }

 private:
  std::optional<Recorder> recorder_;
  console::Console con_;
  std::optional<AnsweredFiles> files_;
  std::optional<AnsweredSaveFile> saveFile_;
  driver::Sitting sitting_;
  std::optional<Chapters> chapters_;
};

}  // namespace recording
