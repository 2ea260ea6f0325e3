// Fuzz target: the start of a run over any ZELMO.SAV. The first byte chooses what the rest is:
// when it is odd, the body of a saved game, which gets a valid header and checksum so that the
// reader's own checks of the game are what the input meets; otherwise the whole file as it is.
// Whatever the file holds, the game never crashes or hangs: it refuses the file, or it goes on
// with the game, which then plays a few commands. A game the reader accepted is written back
// into a file that it accepts again. And whatever the file says, the run stays within a small
// bound of memory: no field of it may make the game spend without limit (the corpus holds a
// game that asks for a billion blanks before every help line).
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "terminals/scripted_terminal.h"
#include "driver/sitting.h"
#include "fuzz/work_dir.h"
#include "saved/saved_game.h"

namespace {

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string wrapped(const std::string& body) {
  std::string file = "ZELMOSAV";
  file += static_cast<char>(saved::kFormatVersion & 0xFF);
  file += static_cast<char>(saved::kFormatVersion >> 8);
  put32(file, static_cast<std::uint32_t>(body.size()));
  file += body;
  put32(file, saved::crc32(file));
  return file;
}

// How far one input may raise the most memory the run has held (the peak resident size): a
// game of the corpus raises it by a few hundred KB, the sanitizers' bookkeeping included.
constexpr long kMemoryBoundKb = 64 * 1024;

long peakKb() {
  rusage usage {};
  return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const long peakBefore = peakKb();
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = (data[0] & 1) != 0 ? wrapped(rest) : rest;

  std::optional<saved::SavedGame> game;
  try {
    game = saved::readSavedGame(file);
  } catch (const saved::Refused&) {
  }
  if (game) {
    try {
      saved::readSavedGame(saved::writeSavedGame(*game));
    } catch (const saved::Refused&) {
      std::abort();
    }
  }

  // The whole start: the question, then a scan, a move, phasers, both torpedoes, a refused
  // key, self-destruct and the end pages, or a new game's questions when the file is refused.
  terminals::ScriptedTerminal term;
  term.type("y ").type("2").type("01\r.5\r").type("3100\r").type("42\r").type("511").type("x");
  term.type("1").type("   N").hangUp();
  console::Console con(term);
  platform::DiskFiles files(fuzzWorkDir());
  platform::MemorySaveFile saveFile(file);
  driver::Sitting sitting(con, files, static_cast<std::uint32_t>(size), &saveFile);
  try {
    sitting.play();
  } catch (const console::SessionEnded&) {
  }
  if (const long grown = peakKb() - peakBefore; grown > kMemoryBoundKb) {
    std::fprintf(stderr, "saved game fuzz: one input took %ld KB more memory, more than %ld KB\n",
                 grown, kMemoryBoundKb);
    std::abort();
  }
  return 0;
}
