// The program's entry: the command line, then one sitting over the real terminal: the seed's
// generator and game clock, the files of the game's data directory and the keeper of the game
// in progress there.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "cli/locations.h"
#include "cli/options.h"
#include "cli/recordings.h"
#include "cli/score_listing.h"
#include "console/console.h"
#include "terminals/curses_terminal.h"
#include "console/terminal_check.h"
#include "driver/daily.h"
#include "driver/sitting.h"
#include "hall/client.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/save_file.h"
#include "recording/recorded_sitting.h"
#include "recording/sitting_recorder.h"
#include "recording/terminal_replay.h"
#include "recording/verify.h"

#ifndef ZELMO_VERSION
// Used only when the build has not defined the version itself. It must be a string literal,
// because --version joins it to "zelmo " as adjacent literals, not through a format.
#define ZELMO_VERSION "1.2"
#endif

namespace {

// Its last sentence is left open on purpose: printHelp goes straight on with the paths of this
// run, one to a line. It is written with fputs, so a percent sign in the text would stand as it
// is.
constexpr const char* kUsage =
    "Usage: zelmo [OPTION]...\n"
    "\n"
    "Zelmo is a turn-based space-war game for an 80 x 25 colour text screen.\n"
    "You command the starship Farstrider and must destroy every Gorvath battle\n"
    "cruiser in the galaxy before the deadline stardate.\n"
    "\n"
    "Start it without arguments in a terminal window of at least 80 x 24\n"
    "characters. Every command on the bridge is one key:\n"
    "  0  course (a warp move)        3  phasers\n"
    "  1  self-destruct               4  photon torpedo on a course\n"
    "  2  long range scan             5  photon torpedo aimed by the computer\n"
    "Courses run from 1 (right) through 3 (up), 5 (left) and 7 (down) to\n"
    "below 9, as on the course rose of the bridge. Numbers are typed and ended\n"
    "with Enter; Backspace, Delete, the arrows, Home, End and Insert edit them,\n"
    "and Escape wipes the line. Ctrl-C ends the program at once; Ctrl-Z\n"
    "suspends it.\n"
    "\n"
    "Options:\n"
    "  --help            show this text and where the game's files are\n"
    "  --version         show the version\n"
    "  --check-terminal  show colours, characters and keys as the game sees them\n"
    "  --colors=WHICH    draw the PC's own colours (pc), as 24-bit colours, or the\n"
    "                    terminal's sixteen (terminal); without it the PC's where\n"
    "                    the terminal takes 24-bit colour (COLORTERM=truecolor)\n"
    "  --scores[=LEVEL]  print the top-ten tables (of one level, 0 to 4) and exit\n"
    "  --dir PATH        keep the game's files in PATH (as ZELMO_DIR=PATH does)\n"
    "  --seed N          play the run of seed N (0 to 4294967295) again: the same\n"
    "                    keys give the same game; the game ends by showing its seed\n"
    "  --new             start a new game and leave a saved one waiting\n"
    "  --daily[=DAY]     play today's galaxy (UTC), the same for every player, or\n"
    "                    an earlier DAY's (YYYY-MM-DD); a saved game is left waiting\n"
    "  --hall URL        offer each won game to the hall of fame at URL (as\n"
    "                    ZELMO_HALL=URL does)\n"
    "  --submit FILE     send the recording FILE to the hall of fame and exit\n"
    "  --record FILE     record the sitting into FILE instead of recordings/\n"
    "  --no-record       record nothing (as ZELMO_RECORD=off does)\n"
    "  --recordings      list the recordings, newest first, and exit\n"
    "  --replay [FILE]   play a recording (the newest without FILE) in the terminal:\n"
    "                    Space pauses, Right or . one key while paused, + and -\n"
    "                    the speed, ] and [ the next and previous marker, q ends\n"
    "  --verify FILE     play a recording again without a terminal and say whether\n"
    "                    it is the game's own (status 0), differs (1) or is no\n"
    "                    recording (2); with --json as one JSON object\n"
    "\n"
    "Files:\n"
    "  ZELMO.HLP  the instructions, read (never written) when you ask for them\n"
    "  ZELMO.DAT  the top-ten tables of every level, made when a game ends\n"
    "  ZELMO.SAV  the game in progress, kept at every command prompt; the next\n"
    "             start offers to resume it\n"
    "  recordings/  every sitting in asciicast v2 (asciinema play FILE plays it),\n"
    "             named by its start (UTC) and seed\n"
    "They are kept in the game's data directory: the directory the game is\n"
    "started in when it holds either file, otherwise $XDG_DATA_HOME/zelmo\n"
    "(~/.local/share/zelmo), made when first needed; --dir or ZELMO_DIR chooses\n"
    "another. ZELMO.HLP is also looked for in ../share/zelmo beside the program\n"
    "and in zelmo/ under each directory of $XDG_DATA_DIRS (/usr/local/share and\n"
    "/usr/share). Started here and now, the game uses\n";

// Opens with a newline so that a blank line parts it from the list of paths printed before it.
constexpr const char* kUsageEnd =
    "\nWith NO_COLOR set the game is drawn without colours, whatever --colors says.\n";

// Ends the process by the signal that ended the session, once the terminal is restored.
[[noreturn]] void endBySignal(int number) {
  // A death by signal runs no exit handlers, so whatever stdio still buffers, such as the replay
  // line on a redirected stdout, would be lost without this.
  std::fflush(nullptr);
  // With the default action back in place, the raise below ends the process instead of entering a
  // handler set up for the session.
  std::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  // A blocked signal would only stay pending and raise would return, so it is unblocked first.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(number);
  // Reached only if the signal's default action does not end the process. The status follows the
  // shells' convention, 130 for signal 2, and _exit keeps destructors and exit handlers from
  // running.
  _exit(128 + number);
}

// What a game never runs is marked cold: the compiler puts these actions, and whatever only
// they call, apart from the game's code, so that the pages of code a game maps hold the game.

// zelmo --replay [FILE]: the recording in the terminal. It reads nothing of the game's files
// but the recording, and writes nothing.
[[gnu::cold]] int replay(const cli::Options& options, const cli::Locations& places) {
  // A FILE from the command line is taken as given; the recordings folder is searched only without
  // one. Finding nothing there gives status 2, the same as a file that is no recording.
  std::string file;
  if (options.replayFile) {
    file = *options.replayFile;
  } else if (auto newest = cli::newestRecording(cli::recordingsFolder(places.dataDir))) {
    file = newest->string();
  } else {
    std::fprintf(stderr, "zelmo: no recordings in %s\n",
                 cli::recordingsFolder(places.dataDir).c_str());
    return 2;
  }
  const recording::VerifyLimits limits;
  std::string why;
  // The result is not tested here: an empty one goes on to castToPlay together with its reason, so
  // the single test of cast below answers for a file that cannot be read as well as for one that
  // is no recording.
  const std::optional<std::string> bytes = cli::readBounded(file, limits.maxBytes, why);
  std::string refusal;
  const std::optional<recording::Cast> cast = recording::castToPlay(bytes, why, refusal);
  if (!cast) {
    std::fprintf(stderr, "zelmo: %s is not a recording: %s\n", file.c_str(), refusal.c_str());
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zelmo: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  // These three outlive the block that holds the terminal, since they are acted on only after its
  // destructor has given the screen back.
  std::string differs;
  int status = 0;
  int endSignal = 0;
  try {
    terminals::CursesTerminal terminal(options.colours);
    recording::ReplayOn<terminals::CursesTerminal> view(terminal);
    // The inner try notes how the session ended while the terminal still exists; leaving the outer
    // block then destroys it. Raising the signal inside the catch would kill the process with the
    // terminal still in the game's mode.
    try {
      status = recording::playInTerminal(*cast, view, differs);
    } catch (const console::SessionEnded& ended) {
      status = ended.status();
      endSignal = ended.signalNumber();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelmo: %s\n", e.what());
    return 1;
  }
  // Must come before endBySignal, which does not return.
  if (!differs.empty()) std::fprintf(stderr, "zelmo: %s %s\n", file.c_str(), differs.c_str());
  if (endSignal != 0) endBySignal(endSignal);
  return status;
}

// Prints the paths as they come out for this run, with --dir and the environment already applied
// by findLocations, between the two halves of the usage text.
[[gnu::cold]] int printHelp(const cli::Locations& places) {
  std::fputs(kUsage, stdout);
  std::printf("  %s\n", (places.dataDir / cli::kScoresName).c_str());
  // The player's own saved game: ZELMO-UID.SAV where the directory is shared.
  std::printf("  %s\n", platform::DiskSaveFile(places.dataDir).path().c_str());
  // The player's own recordings: recordings-UID where the directory is shared.
  std::printf("  %s/\n", cli::recordingsFolder(places.dataDir).c_str());
  if (places.helpFound) {
    std::printf("  %s\n", (places.helpDir / cli::kHelpName).c_str());
  } else {
    std::printf("  no %s: none of those places holds it\n", cli::kHelpName);
  }
  std::fputs(kUsageEnd, stdout);
  return 0;
}

[[gnu::cold]] int printScores(const cli::Options& options, const cli::Locations& places) {
  return cli::printScores(places.dataDir, options.scoresLevel, stdout, stderr);
}

// Takes no locations: the recording is named in full by the option, and the answer does not depend
// on the player's data directory.
[[gnu::cold]] int verify(const cli::Options& options) {
  return cli::verifyRecording(options.verifyFile, options.json, stdout, stderr);
}

// Reads the same folder that replay() searches when it is given no FILE.
[[gnu::cold]] int listRecordings(const cli::Locations& places) {
  return cli::listRecordings(cli::recordingsFolder(places.dataDir), stdout, stderr);
}

// zelmo --submit FILE: one recording sent to the hall.
[[gnu::cold]] int submit(const cli::Options& options, const cli::Locations& places,
                         const std::optional<hall::HallAddress>& hallAddress) {
  // Only an absent address gets this far; main has already refused a malformed one.
  if (!hallAddress) {
    std::fputs("zelmo: --submit needs a hall of fame: --hall URL or ZELMO_HALL\n", stderr);
    return 2;
  }
  const std::optional<std::string> bytes = hall::readRecording(*options.submit);
  if (!bytes) {
    std::fprintf(stderr, "zelmo: cannot read %s\n", options.submit->c_str());
    return 1;
  }
  const hall::Sent sent = hall::sendRecording(hall::findSender(places.executable), *hallAddress,
                                              *bytes, *options.submit);
  std::printf("%s\n", sent.line.c_str());
  // The line is printed whatever happened, but status 0 needs both an answer from the hall and the
  // HTTP status 200. A hall that answers 404 gives 1, as does one that is not reached.
  return sent.reached && sent.status == 200 ? 0 : 1;
}

// zelmo --check-terminal: the page that shows what the terminal takes, until Enter.
[[gnu::cold]] void checkTerminal(terminals::CursesTerminal& terminal) {
  int keys = 0;
  console::Key key;
  for (;;) {
    // The page is drawn before the wait, so each one shows the key before it. Typing a, b, Enter
    // draws three pages: no key with count 0, a with 1, b with 2. Enter (code 13) leaves before it
    // is counted or shown.
    terminal.show(console::terminalCheckPage(keys, key, terminal.colourLine()));
    key = terminal.waitKey();
    if (key.code == 13) break;
    ++keys;
  }
}

}  // namespace

// The actions leave in the order of what they need: the version needs nothing, the help, scores,
// verify and recordings need the locations, submit needs the hall's address, and the rest need a
// terminal. An action moved below a later check would start to fail for reasons that do not
// concern it, such as --scores in a pipe.
int main(int argc, char** argv) {
  const cli::ParsedOptions parsed = cli::parseOptions({argv + 1, argv + argc});
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zelmo: %s (try zelmo --help)\n", parsed.error.c_str());
    return 2;
  }
  const cli::Options& options = parsed.options;
  if (options.action == cli::Action::kVersion) {
    std::puts("zelmo " ZELMO_VERSION);
    return 0;
  }
  const cli::Locations places = cli::findLocations(options.dir, argv[0]);
  if (options.action == cli::Action::kHelp) return printHelp(places);
  if (options.action == cli::Action::kScores) return printScores(options, places);
  if (options.action == cli::Action::kVerify) return verify(options);
  if (options.action == cli::Action::kRecordings) return listRecordings(places);
  std::optional<hall::HallAddress> hallAddress;
  {
    // The option wins over the environment, and a ZELMO_HALL that is set but empty counts as not
    // set.
    const char* fromEnvironment = std::getenv("ZELMO_HALL");
    const std::optional<std::string> url =
        options.hall ? options.hall
                     : (fromEnvironment != nullptr && *fromEnvironment != '\0'
                            ? std::optional<std::string>(fromEnvironment)
                            : std::nullopt);
    if (url) {
      hallAddress = hall::parseHallUrl(*url);
      // A bad address stops the program here for each action still to come, --replay and
      // --check-terminal included, rather than at the end of a won game.
      if (!hallAddress) {
        std::fprintf(stderr, "zelmo: bad hall of fame address '%s' (http://HOST[:PORT])\n",
                     url->c_str());
        return 2;
      }
    }
  }
  // Stands before the terminal test so that a recording can be sent from a script or a pipe.
  if (options.action == cli::Action::kSubmit) return submit(options, places, hallAddress);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zelmo: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  if (options.action == cli::Action::kReplay) return replay(options, places);
  // The clock is read here and handed in, so the choice of seed, daily galaxy and saved game rests
  // on the options and these two values.
  const cli::SittingStart start =
      cli::sittingStart(options, std::chrono::system_clock::now(), platform::seedFromClock());
  const std::uint32_t seed = start.seed;
  // Where the sitting is recorded: --record FILE, else a new file in the player's folder of
  // recordings in the data directory, which must be a real folder of the player's; with
  // --no-record or ZELMO_RECORD=off nowhere. Not for --check-terminal.
  std::optional<platform::AppendPlace> recordTo;
  if (options.action == cli::Action::kPlay && !options.noRecord && !cli::recordingOff()) {
    // A relative FILE is fixed against the directory the program was started in.
    recordTo = options.record ? platform::AppendPlace(std::filesystem::absolute(*options.record))
                              : cli::newRecording(places.dataDir, std::time(nullptr), seed);
  }
  recording::SittingInfo info;
  info.seed = seed;
  if (start.daily) info.daily = driver::dayText(*start.daily);
  info.startTime = std::time(nullptr);
  // Taken before any game is played, so it holds the tables as the sitting found them. Whether
  // there was a table to read is also passed to the sitting below.
  info.scores = recording::scoreSnapshot(places.dataDir / cli::kScoresName);
  info.help = places.helpFound;
  int status = 0;
  int endSignal = 0;
  // What the program says below the last page when it ends: how to replay the run, and why its
  // game could not be kept.
  std::string replay;
  std::string trouble;
  std::string recordTrouble;
  try {
    // The order of these locals matters. They are destroyed in reverse, so the sitting goes before
    // the recorder, files and save file it refers to, and the terminal goes last.
    terminals::CursesTerminal terminal(options.colours);
    std::optional<recording::SittingRecorder> recorder;
    if (recordTo) recorder.emplace(*recordTo, info);
    platform::DiskFiles files(places.dataDir, places.helpDir);
    platform::DiskSaveFile saveFile(places.dataDir);
    recording::RecordedSitting played(terminal, recorder ? &*recorder : nullptr, files, &saveFile,
                                      {start.seed, start.daily, start.offerSaved,
                                       info.scores.has_value()});
    // The tie runs both ways: the sitting got the recorder's address when it was built, and the
    // recorder can be given the sitting only now. It has to be done before play.
    if (recorder) recorder->attach(played);
    driver::Sitting& sitting = played.sitting();
    // A won game sends the sitting's recording as it stands.
    std::optional<hall::RecordingSender> sender;
    if (hallAddress) {
      // The file is looked up when the sender asks, not now. Without a recorder, or while the
      // recorder has no file, there is nothing to send and the answer is empty.
      sender.emplace(hall::findSender(places.executable), *hallAddress,
                     [&]() -> std::optional<std::filesystem::path> {
        if (!recorder || recorder->file().empty()) return std::nullopt;
        return recorder->file();
      });
      // The game holds a plain pointer and does not own the sender, which therefore lives in this
      // block, outside the try that plays.
      sitting.game().hall = &*sender;
    }
    // The command as the player started it: the play script names itself.
    const std::string command = cli::commandName(argv[0], std::getenv("ZELMO_COMMAND"));
    // Copies out everything to be said at the end while the sitting and the recorder still exist;
    // the strings are printed once the terminal is gone.
    auto farewell = [&](bool cleanly) {
      // The daily form is used only while the sitting still stands at the day's seed. After a game
      // with another seed the line names that one instead, as in "zelmo --seed 42".
      replay = start.daily && sitting.seed() == start.seed
                   ? command + " --daily=" + driver::dayText(*start.daily)
                   : command + " --seed " + std::to_string(sitting.seed());
      trouble = sitting.trouble();
      if (!recorder) return;
      // The recording is ended before its file and trouble are asked for, so that a failure in
      // ending it is reported too.
      recorder->end(cleanly);
      if (!recorder->file().empty()) replay += ", recorded in " + cli::shownPath(recorder->file());
      recordTrouble = recorder->trouble();
    };
    try {
      if (options.action == cli::Action::kCheckTerminal) {
        // Has no farewell, so the replay line and both troubles stay empty and nothing is printed
        // below the page.
        checkTerminal(terminal);
      } else {
        sitting.play();
        farewell(true);
        terminal.finish();
      }
    } catch (const console::SessionEnded& ended) {
      // Caught inside the block because farewell and finish need the live sitting and terminal;
      // the signal itself waits until they are destroyed.
      status = ended.status();
      endSignal = ended.signalNumber();
      if (options.action == cli::Action::kPlay) {
        farewell(false);
        if (ended.keepsPage()) terminal.finish();
      }
    }
  } catch (const std::exception& e) {
    // The terminal is restored by now: the message goes below the shell's last line.
    std::fprintf(stderr, "zelmo: %s\n", e.what());
    return 1;
  } catch (...) {
    // Catching everything also makes sure the stack is unwound and the terminal's destructor runs,
    // which C++ does not promise for an exception that nobody catches.
    std::fputs("zelmo: an unexpected failure ended the game\n", stderr);
    return 1;
  }
  // Troubles go to stderr and leave the exit status alone; the replay line goes to stdout.
  if (!trouble.empty()) {
    std::fprintf(stderr, "zelmo: the game in progress could not be saved: %s\n", trouble.c_str());
  }
  if (!recordTrouble.empty()) {
    std::fprintf(stderr, "zelmo: the sitting could not be recorded: %s\n", recordTrouble.c_str());
  }
  if (!replay.empty()) std::printf("%s\n", replay.c_str());
  // Comes last, since it does not return: whoever started the program then sees it ended by that
  // signal and not by an ordinary exit.
  if (endSignal != 0) endBySignal(endSignal);
  return status;
}
