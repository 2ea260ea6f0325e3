// The one assembly of a sitting.
#include "recording/recorded_sitting.h"

namespace recording {

namespace {

// Wires a sitting's parts together in the order in which the class declares them. The recorder is
// made inside the initializer of con_, so recorder_ must be declared before it, and the file
// wrappers then test whether it exists. Without a sink the sitting gets the bare terminal, files
// and save file.
console::Terminal& screenOf(std::optional<Recorder>& recorder, console::Terminal& terminal,
                            EventSink* sink) {
  if (sink == nullptr) return terminal;
  recorder.emplace(terminal, *sink);
  return *recorder;
}

}  // namespace

RecordedSitting::RecordedSitting(console::Terminal& terminal, EventSink* sink,
                                 platform::FileChannel& files, platform::SaveFile* saveFile,
                                 const SittingStart& start)
    : con_(screenOf(recorder_, terminal, sink)),
      files_(recorder_ ? std::optional<AnsweredFiles>(std::in_place, files, *recorder_,
                                                      start.scoresUsable)
                       : std::nullopt),
      saveFile_(recorder_ && saveFile != nullptr
                    ? std::optional<AnsweredSaveFile>(std::in_place, *saveFile, *recorder_)
                    : std::nullopt),
      sitting_(con_, files_ ? static_cast<platform::FileChannel&>(*files_) : files, start.seed,
               saveFile_ ? static_cast<platform::SaveFile*>(&*saveFile_) : saveFile,
               start.offerSaved) {
  // A sitting of a day's galaxy says so above every game's first question.
  if (start.daily) sitting_.game().opening = driver::galaxyLine(*start.daily);
  if (recorder_) {
    // The chapters take the keeper already in the game as their inner one, so it must be read
    // before the next line puts them in its place.
    chapters_.emplace(*recorder_, recorder_->sink(), sitting_.game().keeper);
    sitting_.game().keeper = &*chapters_;
  }
}

}  // namespace recording
