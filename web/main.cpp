// The browser edition's entry: the same game as the terminal program, over the page's terminal
// and the browser's storage. The page builds the command line from its address (?seed=N gives
// the seed, as --seed N does, ?new is --new, ?daily and ?daily=YYYY-MM-DD are --daily), and the
// program's own option parser reads it; every run is one sitting from its seed, as in the
// terminal program, so the same seed and the same keys show the same screens in both. The
// game in progress is kept in the storage as ZELMO.SAV, by the one tab that holds it, and the
// next start offers it again. Every sitting is recorded as the terminal program records it,
// into recordings/ in the storage (the newest 50 are kept); when the player has ended the
// program, the page offers the recording for download and to start again, and a fresh run
// begins.
//
// With ?replay=URL (or a recording dropped on the page) the page hands the module a recording
// instead, and the module plays it as zelmo --replay does. The replay (the recording's reader and
// the replay run) is the larger part of the program and a plain game never runs it, so it is
// built into a second module (ZELMO_WEB_REPLAYS), which the page loads only when a recording is
// to be played; the first module hands such a request over to it.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/locations.h"
#include "cli/options.h"
#include "cli/recordings.h"
#include "console/console.h"
#include "driver/daily.h"
#include "driver/sitting.h"
#include "platform/clock.h"
#include "platform/web_files.h"
#include "recording/recorded_sitting.h"
#include "recording/sitting_recorder.h"
#include "terminals/web_terminal.h"
#if ZELMO_WEB_REPLAYS
#include "recording/cast.h"
#include "recording/terminal_replay.h"
#endif

extern "C" {
// Shows the line that refuses the page's command line, in place of the game.
void zelmo_refuse(const char* line);
// Gives the page the sitting's recording, to offer for download (and to a hall).
void zelmo_recording(const char* name, const char* bytes, std::size_t length);
// Has the page load the module that plays recordings, in place of this one (which waits on
// for ever).
void zelmo_replay_elsewhere();
}

namespace {

namespace fs = std::filesystem;

// The player's files, kept in the browser's storage (the page opens that storage by the same
// name while the module loads: web/CMakeLists.txt gives both), and the files that come with
// the page.
constexpr const char* kDataDirectory = ZELMO_DATA_DIRECTORY;
constexpr const char* kPackedDirectory = "/packed";
// The recordings that the storage keeps, the newest.
constexpr std::size_t kRecordingsKept = 50;

// The whole file, through stdio (the streams of the C++ library weigh more than the game).
std::optional<std::string> readWhole(const fs::path& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return std::nullopt;
  std::string bytes;
  char block[16384];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, n);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return std::nullopt;
  return bytes;
}

// Only the newest recordings stay in the storage; their names begin with their start.
void keepNewestRecordings(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".cast") found.push_back(entry.path());
  }
  if (found.size() <= kRecordingsKept) return;
  std::sort(found.begin(), found.end());
  for (std::size_t i = 0; i + kRecordingsKept < found.size(); ++i) fs::remove(found[i], ec);
}

#if ZELMO_WEB_REPLAYS
// A recording played in the page, as zelmo --replay plays it; returns the seed that plays its
// run. What the page cannot play, or where the game and the recording part, is said in the
// line below the screen.
std::uint32_t replay(terminals::WebTerminal& terminal, const std::string& name,
                     const std::optional<std::string>& bytes) {
  std::string refusal;
  const std::optional<recording::Cast> cast = recording::castToPlay(bytes, "", refusal);
  if (!cast) {
    terminal.setStatusLine("zelmo: " + name + " is not a recording: " + refusal);
    return 0;
  }
  recording::ReplayOn<terminals::WebTerminal> view(terminal);
  std::string differs;
  try {
    recording::playInTerminal(*cast, view, differs);
  } catch (const console::SessionEnded&) {
    // Another recording was dropped on the page.
  }
  terminal.setStatusLine(differs.empty() ? "" : "zelmo: " + name + " " + differs);
  return cast->header.seed;
}
#endif

// What plays a run again: its seed (a resumed game's own), or the day of a daily galaxy.
struct Again {
  std::uint32_t seed = 0;
  std::string day;
};

// One sitting; returns what plays it again.
Again play(terminals::WebTerminal& terminal, platform::WebFiles& files,
                   const cli::SittingStart& start) {
  terminal.setStatusLine("");
  const fs::path data(kDataDirectory);
  const fs::path recordings = data / cli::kRecordingsDir;
  recording::SittingInfo info;
  info.seed = start.seed;
  if (start.daily) info.daily = driver::dayText(*start.daily);
  info.startTime = std::time(nullptr);
  info.help = true;  // the instructions come packed with the page
  fs::path recordTo;
  files.step(false, [&] {
    info.scores = recording::scoreSnapshot(data / cli::kScoresName);
    recordTo = cli::newRecordingPath(recordings, static_cast<std::time_t>(info.startTime), start.seed);
  });
  recording::SittingRecorder recorder(recordTo, info);
  // The recording is written to the storage with each of its steps: at every command prompt,
  // just before the game in progress, and at the end.
  recorder.writeThrough([&files](const std::function<void()>& write) { files.step(true, write); });

  platform::WebSaveFile saveFile(files);
  recording::RecordedSitting played(terminal, &recorder, files, &saveFile,
                                    {start.seed, start.daily, start.offerSaved,
                                     info.scores.has_value()});
  recorder.attach(played);
  driver::Sitting& sitting = played.sitting();
  try {
    sitting.play();
  } catch (const console::SessionEnded&) {
    // A recording was dropped on the page: the sitting ends here, its game in progress kept
    // as at its last command prompt, and its recording up to there.
    recorder.end(false);
    throw;
  }
  recorder.end(true);
  // The page has no line below its last page; the browser's console shows it.
  if (!sitting.trouble().empty()) {
    std::fprintf(stderr, "zelmo: the game in progress could not be saved: %s\n",
                 sitting.trouble().c_str());
  }
  if (!recorder.trouble().empty()) {
    std::fprintf(stderr, "zelmo: the sitting could not be recorded: %s\n",
                 recorder.trouble().c_str());
  }
  if (!recorder.file().empty()) {
    const fs::path file = recorder.file();
    std::optional<std::string> bytes;
    files.step(true, [&] {
      bytes = readWhole(file);
      keepNewestRecordings(file.parent_path());
    });
    if (bytes) zelmo_recording(file.filename().c_str(), bytes->data(), bytes->size());
  }
  Again again{sitting.seed(), ""};
  if (start.daily && sitting.seed() == start.seed) again.day = driver::dayText(*start.daily);
  return again;
}

}  // namespace

int main(int argc, char** argv) {
  // The page passes on what its address says (?seed=N, ?new, ?daily); what the program refuses
  // is refused in the line that the terminal program gives.
  const cli::ParsedOptions parsed = cli::parseOptions({argv + 1, argv + argc});
  if (!parsed.error.empty()) {
    zelmo_refuse(("zelmo: " + parsed.error).c_str());
    return 1;
  }
  const cli::Options& options = parsed.options;
  terminals::WebTerminal terminal;
  platform::WebFiles files(kDataDirectory, kPackedDirectory);
  // Whatever the game keeps goes to the player's directory, as the terminal program's files go
  // to its data directory.
  chdir(kDataDirectory);
  // ?replay=URL: the page has put the recording into the module's files; without one, the
  // newest recording of the storage.
  bool replayAsked = options.action == cli::Action::kReplay;
#if ZELMO_WEB_REPLAYS
  std::optional<std::string> dropped;
#endif
  for (;;) {
#if !ZELMO_WEB_REPLAYS
    if (replayAsked || terminals::WebTerminal::recordingDropped()) {
      // The page loads the module that plays it, which takes the recording dropped (left on
      // the page) or the address's; this one has nothing more to do.
      zelmo_replay_elsewhere();
      return 0;
    }
#else
    if (!dropped) dropped = terminals::WebTerminal::takeDropped();
    if (dropped || replayAsked) {
      std::string name = "the recording dropped";
      std::optional<std::string> bytes = std::move(dropped);
      dropped.reset();
      if (!bytes) {
        fs::path file;
        files.step(false, [&] {
          if (options.replayFile) {
            file = *options.replayFile;
          } else if (auto newest =
                         cli::newestRecording(fs::path(kDataDirectory) / cli::kRecordingsDir)) {
            file = *newest;
          }
          if (!file.empty()) bytes = readWhole(file);
        });
        name = file.filename().string();
      }
      replayAsked = false;
      std::uint32_t seed = 0;
      if (name.empty()) {
        terminal.setStatusLine("zelmo: no recordings in the browser's storage");
      } else {
        seed = replay(terminal, name, bytes);
      }
      // A recording dropped during the replay plays next.
      dropped = terminals::WebTerminal::takeDropped();
      if (dropped) continue;
      terminal.waitForRestart(seed);
      continue;
    }
#endif
    const cli::SittingStart start =
        cli::sittingStart(options, std::chrono::system_clock::now(), platform::seedFromClock());
    Again again{start.seed, ""};
    try {
      again = play(terminal, files, start);
    } catch (const console::SessionEnded&) {
      continue;  // a recording was dropped: it plays next
    } catch (const std::exception& e) {
      // Nothing of the game should get here; the browser's console shows it if it does.
      std::fprintf(stderr, "zelmo: %s\n", e.what());
    }
    terminal.waitForRestart(again.seed, again.day);
  }
}
