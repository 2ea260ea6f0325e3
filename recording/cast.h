// The recording's file: asciicast v2, the format of asciinema. A header line (a JSON object),
// then one event a line, each [time, type, data]: "o" the bytes sent to an 80 x 25
// xterm-256color for a screen, "i" a key as an xterm sends it, "m" a marker (a chapter: the
// start and the end of each game, a resumption), "f" an answer of the game's files that a
// replay cannot know (file_answers.h), which asciinema's players pass over. The header's own
// object under "zelmo" holds what a replay needs beside the keys: the program's version, the
// seed, the version of the recording's rules, the score file as the sitting found it, and the
// day of a daily galaxy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace recording {

// The version of what a recording holds and how a replay reads it; a recording made under
// other rules does not replay here.
inline constexpr int kRules = 1;
// Idle gaps longer than this (seconds) are cut when a recording plays.
inline constexpr int kIdleTimeLimit = 2;

// The program's version, as the header names it.
const char* programVersion();

struct Header {
  std::uint32_t seed = 0;
  std::string program;
  int rules = kRules;
  std::int64_t timestamp = 0;          // the start of the sitting, seconds since 1970 (UTC)
  std::optional<std::string> daily;    // "YYYY-MM-DD": the sitting played that day's galaxy
  std::optional<std::string> scores;   // the score file's bytes at the start; none: not usable
  bool help = true;                    // the instructions could be read
};

struct Event {
  std::uint64_t millis = 0;  // from the start of the sitting
  char type = 'o';           // 'o', 'i', 'm' or 'f'
  std::string data;
  std::size_t line = 0;      // the line of the file, from 1 (the header is line 1)
};

struct Cast {
  Header header;
  std::vector<Event> events;
  bool endsEarly = false;  // the last line was cut short: the events are those before it
};

// The file is not a recording: what() is one line that says why.
class NotARecording : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most that a recording may hold, in bytes (the build states it once, for the page too).
inline constexpr std::size_t kLongestRecording = ZELMO_LONGEST_RECORDING;

struct ReadLimits {
  std::size_t maxBytes = kLongestRecording;
  std::size_t maxKeys = 200000;
};

// The events of a recording read one at a time, so that memory stays within the text itself
// however long the recording is: the header when it is made, each event when it is asked for.
class EventReader {
 public:
  // Reads the header. Throws NotARecording. The text must outlive the reader.
  EventReader(std::string_view text, const ReadLimits& limits = {});
  const Header& header() const { return header_; }
  // The next event, without taking it; none at the end. Throws NotARecording for a line that
  // is none (a last line cut short ends the events instead: endsEarly()).
  const Event* peek();
  // Takes the event that peek() gave.
  void take() { ready_ = false; }
  bool endsEarly() const { return endsEarly_; }

 private:
  std::string_view text_;
  ReadLimits limits_;
  Header header_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
  std::size_t keys_ = 0;
  std::uint64_t last_ = 0;
  Event event_;
  bool ready_ = false;
  bool ended_ = false;
  bool endsEarly_ = false;
};

// The header line, newline included.
std::string headerLine(const Header& header);
// One event's line, newline included.
std::string eventLine(std::uint64_t millis, char type, std::string_view data);

// Reads a whole recording. Throws NotARecording.
Cast readCast(std::string_view text, const ReadLimits& limits = {});
// Reads the header line alone (what a listing needs). Throws NotARecording.
Header readHeader(std::string_view line);

// The seconds of a time, as a listing and the replay's status line show it: "1:23", "1:02:03".
std::string clockText(std::uint64_t millis);

}  // namespace recording
