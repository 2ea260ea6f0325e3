// The recording of a sitting of the real program: the recorder in front of the player's
// terminal, the chapters in front of the keeper of the game in progress, and the file. The file
// is made at the first command prompt (or at the end of the sitting), when it is known whether
// a saved game went on: then the sitting goes on in that game's recording, after a marker,
// from where the saved game left it. Everything recorded is appended and flushed at every
// command prompt, just before the game in progress is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/sitting.h"
#include "platform/append_file.h"
#include "platform/files.h"
#include "saved/keeper.h"
#include "recording/cast.h"
#include "recording/recorder.h"

namespace recording {

// Who starts a sitting says what the recording's header tells of it.
struct SittingInfo {
  std::uint32_t seed = 0;
  std::optional<std::string> daily;  // "YYYY-MM-DD": the day's galaxy
  std::int64_t startTime = 0;        // seconds since 1970, UTC
  std::optional<std::string> scores; // the score file's bytes at the start; none: not usable
  bool help = true;                  // the instructions can be read
};

// The default name of a recording: its start (UTC) and seed,
// "2026-12-25T21-04-11Z-seed-2247704966.cast".
std::string recordingName(std::int64_t startTime, std::uint32_t seed);

// The score file's bytes as a recording keeps them: at most 64 KB of a plain file of the
// player's; none when it is not the game's to use; empty when there is none.
std::optional<std::string> scoreSnapshot(const std::filesystem::path& scoreFile);

class RecordedSitting;

class SittingRecorder : public EventSink {
 public:
  // Records into the file of `file`, found or made by its rule (platform::AppendPlace; a file
  // named is replaced when it is there). A fault hook makes the file's steps fail.
  SittingRecorder(platform::AppendPlace file, const SittingInfo& info,
                  platform::FaultHook hook = {});

  // Where the file lives in a storage of its own (the browser's), every write of it runs as one
  // step of that storage's, which takes the file to the storage as the step ends.
  using StorageStep = std::function<void(const std::function<void()>& write)>;
  void writeThrough(StorageStep step) { step_ = std::move(step); }

  // Records the sitting, which was put together with this recorder as its sink: its recorder,
  // its chapters and the keeper of its game in progress.
  void attach(RecordedSitting& sitting);
  // The end of the sitting: the last screen, then everything is flushed. When the session
  // ended in the middle of a game that is kept, what came after its last command prompt is
  // left out, so that the resumed game goes on from there.
  void end(bool cleanly);

  // Where the recording is (empty when nothing was recorded).
  std::string file() const;
  // Why the sitting could not be recorded, or empty.
  const std::string& trouble() const { return trouble_; }
  const std::vector<GameOutcome>& games() const;
  // The bytes of the screens recorded, as an 80 x 25 terminal gets them.
  std::uint64_t screenBytes() const { return recorder_ != nullptr ? recorder_->screenBytes() : 0; }

 private:
  void event(char type, std::string_view data) override;
  bool commandPrompt() override;
  void settle() override;
  void waiting() override;
  std::optional<std::string> recordingNews() override;
  void flush();
  void write();
  void stop(const std::string& why);
  std::uint64_t now() const;
  saved::RecordingPlace place() const;

  Recorder* recorder_ = nullptr;
  Chapters* chapters_ = nullptr;
  std::filesystem::path path_;
  platform::Making making_;  // how the file at path_ is opened, unless it is a resumed game's
  Header header_;
  platform::FaultHook hook_;
  StorageStep step_;
  std::optional<platform::AppendFile> file_;
  std::string absolute_;      // the file's name as the saved game keeps it
  std::int64_t keep_ = 0;     // the bytes of the file that stay when it is opened
  bool continuing_ = false;   // the file is a resumed game's: no header of its own
  bool off_ = false;
  saved::Keeper* keeper_ = nullptr;
  std::string pending_;       // the lines not in the file yet
  std::string unsynced_;      // what was appended after the first `unsyncedFrom_` bytes
  std::uint64_t unsyncedFrom_ = 0;
  std::string failing_;       // why the last write failed (a few words), empty when it did not
  std::string failure_;       // ...in the system's words
  bool toldFailing_ = false;  // the bridge was told that the sitting is not being recorded
  std::chrono::steady_clock::time_point start_;
  std::uint64_t base_ = 0;    // the sitting's time at start_, in milliseconds
  std::string trouble_;
};

}  // namespace recording
