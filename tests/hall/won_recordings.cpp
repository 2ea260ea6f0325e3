// The bot's won sitting, recorded as the program records it.
#include "tests/hall/won_recordings.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/console.h"
#include "driver/sitting.h"
#include "platform/save_file.h"
#include "recording/recorded_sitting.h"
#include "recording/sitting_recorder.h"
#include "terminals/scripted_terminal.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"

namespace hall_testing {

WonRecording wonRecording(const std::string& initials, std::uint32_t seed,
                          platform::FaultHook scoreFaults, platform::FaultHook saveFaults) {
  testing_support::Initials typed;
  typed.typed = initials;
  // The bot plays first to find the winning keys; the same seed and keys are then played again
  // below, under the recorder.
  const testing_support::BotResult won = testing_support::playSittingToWin(seed, typed);
  if (!won.won) throw std::runtime_error("the bot did not win seed " + std::to_string(seed) + ": " + won.summary);
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "won.cast";
  recording::SittingInfo info;
  info.seed = seed;
  info.startTime = 1798232651;  // 2026-12-25 21:04:11 UTC
  info.scores = recording::scoreSnapshot(dir.path() / "ZELMO.DAT");
  {
    terminals::ScriptedTerminal term;
    platform::DiskFiles files(dir.path());
    files.injectFaults(std::move(scoreFaults));
    platform::DiskSaveFile saveFile(dir.path());
    saveFile.injectFaults(std::move(saveFaults));
    recording::SittingRecorder recorder(file, info);
    recording::RecordedSitting sitting(term, &recorder, files, &saveFile,
                                       {seed, std::nullopt, true, info.scores.has_value()});
    // The sitting is built with a pointer to the recorder, so the recorder can be given the
    // sitting only afterwards, and before play starts.
    recorder.attach(sitting);
    term.type(won.keys);
    // When the typed keys run out, the terminal throws. That is an expected way for the sitting to
    // stop, and the recording is still ended below.
    try {
      sitting.play();
    } catch (const terminals::ScriptExhausted&) {
    }
    recorder.end(true);
  }
  // Read after the block above has destroyed the recorder and the sitting, and in binary so that
  // the bytes stay as written.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // The rating is that of the bot's own play, with its fraction cut off.
  return WonRecording{bytes.str(), static_cast<long>(won.rating)};
}

std::string initialsNumber(int n) {
  std::string text(3, 'A');
  // Writes n in base 26 from the last letter back: 27 leaves 1, then 1, then 0, giving "ABB". From
  // 17576 on the names repeat.
  for (int k = 2; k >= 0; --k, n /= 26) text[k] = static_cast<char>('A' + n % 26);
  return text;
}

}  // namespace hall_testing
