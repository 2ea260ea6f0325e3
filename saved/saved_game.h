// The saved game: everything that a game standing at its command prompt needs to go on as if it
// had never stopped (the whole game record, the random generator, the game clock, the seed of
// the sitting and the screen as the player saw it), and its file format. Writer and reader are
// pure functions over bytes.
//
// The file: the magic word "ZELMOSAV", a version (2 bytes), the length of the body (4 bytes),
// the body, and a CRC-32 of everything before it (4 bytes); numbers little-endian. The body
// holds the fields in a fixed order: reals as their 32-bit patterns, texts as a 2-byte length
// and their bytes, and the screen as its characters and its colours, each run-length packed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "model/game_state.h"

namespace saved {

inline constexpr std::uint16_t kFormatVersion = 2;

// Where the sitting's recording stood when the game was saved: a resumed game goes on in the
// same file from there. An empty file name: the sitting was not recorded.
struct RecordingPlace {
  std::string file;           // the recording's path
  std::uint64_t bytes = 0;    // the length of it that was on the disk for sure...
  std::string tail;           // ...and the bytes after it, up to the command prompt
  std::uint64_t millis = 0;   // the time of the sitting there, in milliseconds
  std::uint32_t games = 0;    // the games begun in the sitting so far
  friend bool operator==(const RecordingPlace&, const RecordingPlace&) = default;
};

struct SavedGame {
  std::uint32_t seed = 0;         // the seed of the sitting that began the game
  std::uint64_t randomState = 0;  // the generator's state
  std::uint32_t clockStart = 0;   // the game clock: its start of day...
  std::uint64_t keysTaken = 0;    // ...and the keys taken since
  model::GameState state;
  console::Screen screen;
  console::Attr colour;  // the colours that printing uses
  RecordingPlace recording;  // from version 2 on
};

// A file that cannot be resumed, and why: what() completes "ZELMO.SAV is ...".
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rules that the record of a game waiting at its command prompt keeps: every real finite,
// every place, code, count and flag within the values that play gives it, the counts of the
// quadrant and of the galaxy agreeing with its codes. A description of the first rule that the
// record breaks, or the empty text when it keeps them all. The reader refuses a file whose game
// breaks one (it would go on from a state that play never reaches, or spend what the file says
// without bound); the tests' random player checks them at every command prompt.
// Run when a kept game is read, once a sitting: its code is kept apart from the game's (cold).
[[gnu::cold]] std::string brokenRule(const model::GameState& s);

std::string writeSavedGame(const SavedGame& game);
// Throws Refused for a file that is not a saved game, is cut short, is damaged, comes from
// another version, or holds a game that could not stand at a command prompt.
SavedGame readSavedGame(std::string_view bytes);

// CRC-32 (the polynomial of zip and PNG) of the bytes.
std::uint32_t crc32(std::string_view bytes);

}  // namespace saved
