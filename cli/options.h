// The command line: what the player asks the program to do. Options are long ones; a value goes
// after "=" or in the next argument, "--" ends the options, and the program takes no other
// arguments. Reading them is pure, so that every spelling can be tried without a process.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/daily.h"
#include "terminals/colours.h"

namespace cli {

enum class Action {
  kPlay,           // games in the terminal (no action option)
  kHelp,           // --help, -h
  kVersion,        // --version
  kCheckTerminal,  // --check-terminal
  kScores,         // --scores, --scores=LEVEL
  kSubmit,         // --submit FILE: send a recording to the hall of fame
  kRecordings,     // --recordings
  kReplay,         // --replay [FILE]
  kVerify,         // --verify FILE
};

struct Options {
  // With several action options the first of help, version, scores, submit, recordings, verify,
  // replay, check-terminal counts.
  Action action = Action::kPlay;
  std::optional<int> scoresLevel = {};     // --scores=LEVEL, 0 to 4; every level without it
  std::optional<std::string> dir = {};     // --dir PATH: the game's data directory
  std::optional<std::uint32_t> seed = {};  // --seed N, 0 to 4294967295
  bool newGame = false;                    // --new
  // --daily: the sitting of today's galaxy (dailyDay empty), or --daily=YYYY-MM-DD an earlier
  // day's. A daily sitting neither offers nor touches a saved game.
  bool daily = false;
  std::optional<driver::Day> dailyDay = {};
  std::optional<std::string> hall = {};    // --hall URL: the hall of fame to send games to
  std::optional<std::string> submit = {};  // --submit FILE: the recording to send
  std::optional<std::string> record = {};  // --record FILE: the sitting's recording goes there
  bool noRecord = false;                   // --no-record
  std::optional<std::string> replayFile = {};  // --replay FILE; the newest recording without
  std::string verifyFile = {};             // --verify FILE
  bool json = false;                       // --json: --verify answers in JSON
  // --colors=pc or --colors=terminal: the PC's own colours or the terminal's, whatever the
  // terminal says it takes; NO_COLOR still turns colours off.
  terminals::ColourRequest colours = terminals::ColourRequest::kDetect;
};

struct ParsedOptions {
  Options options;
  // One line naming the argument that cannot be read; empty when every argument was read.
  std::string error;
};

// The arguments after the program's name. A repeated option takes its last value.
ParsedOptions parseOptions(const std::vector<std::string_view>& args);

// How a sitting starts: its seed, the day when it plays a daily galaxy, and whether a saved
// game is offered.
struct SittingStart {
  std::uint32_t seed = 0;
  std::optional<driver::Day> daily = {};
  bool offerSaved = true;
};

// From the options, the time now (for today's galaxy) and the seed that the clock would give.
SittingStart sittingStart(const Options& options, std::chrono::system_clock::time_point now,
                          std::uint32_t clockSeed);

// The name by which the player starts the program, for the line that plays the run again: the
// name that the play script gives (`startedAs`, the variable ZELMO_COMMAND, which the script
// sets to the name it was started by), else the program's own file name (argv0 without its
// folders, "zelmo" when there is none).
std::string commandName(const char* argv0, const char* startedAs);

}  // namespace cli
