// The browser edition's entry: the same game as the terminal program, over the page's terminal
// and the browser's storage. The page builds the command line from its address (?seed=N gives
// the seed, as --seed N does, and ?new is --new); every run is one sitting from its seed, as in
// the terminal program, so the same seed and the same keys show the same screens in both. The
// game in progress is kept in the storage as ZELMO.SAV, by the one tab that holds it, and the
// next start offers it again. When the player has ended the program, the page offers to start
// it again, and a fresh run begins.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "cli/options.h"
#include "console/console.h"
#include "terminals/web_terminal.h"
#include "driver/sitting.h"
#include "platform/clock.h"
#include "platform/web_files.h"

extern "C" {
// Shows the line that refuses the page's command line, in place of the game.
void zelmo_refuse(const char* line);
}

namespace {

// The player's files, kept in the browser's storage (the page opens that storage by the same
// name while the module loads: web/CMakeLists.txt gives both), and the files that come with
// the page.
constexpr const char* kDataDirectory = ZELMO_DATA_DIRECTORY;
constexpr const char* kPackedDirectory = "/packed";

// One sitting of the seed; returns the seed that plays it again (a resumed game's own).
std::uint32_t play(terminals::WebTerminal& terminal, platform::WebFiles& files,
                   std::uint32_t seed, const cli::Options& options) {
  console::Console con(terminal);
  platform::WebSaveFile saveFile(files);
  driver::Sitting sitting(con, files, seed, &saveFile, !options.newGame);
  sitting.play();
  // The page has no line below its last page; the browser's console shows it.
  if (!sitting.trouble().empty()) {
    std::fprintf(stderr, "zelmo: the game in progress could not be saved: %s\n",
                 sitting.trouble().c_str());
  }
  return sitting.seed();
}

}  // namespace

int main(int argc, char** argv) {
  // The page passes on what its address says (?seed=N, ?new); a seed that is not one is
  // refused in the line that the terminal program gives.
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
  for (;;) {
    std::uint32_t seed = options.seed ? *options.seed : platform::seedFromClock();
    try {
      seed = play(terminal, files, seed, options);
    } catch (const std::exception& e) {
      // Nothing of the game should get here; the browser's console shows it if it does.
      std::fprintf(stderr, "zelmo: %s\n", e.what());
    }
    terminal.waitForRestart(seed);
  }
}
