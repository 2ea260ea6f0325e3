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

#include "cli/options.h"
#include "console/console.h"
#include "terminals/web_terminal.h"
#include "driver/sitting.h"
#include "platform/clock.h"
#include "platform/web_files.h"

namespace {

// The player's files, kept in the browser's storage, and the files that come with the page.
constexpr const char* kDataDirectory = "/zelmo";
constexpr const char* kPackedDirectory = "/packed";

void play(terminals::WebTerminal& terminal, platform::WebFiles& files, const cli::Options& options) {
  console::Console con(terminal);
  platform::WebSaveFile saveFile(files);
  const std::uint32_t seed = options.seed ? *options.seed : platform::seedFromClock();
  driver::Sitting sitting(con, files, seed, &saveFile, !options.newGame);
  sitting.play();
  // The page has no line below its last page; the browser's console shows it.
  if (!sitting.trouble().empty()) {
    std::fprintf(stderr, "zelmo: the game in progress could not be saved: %s\n",
                 sitting.trouble().c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The page builds the command line itself, so it is always one that reads.
  const cli::Options options = cli::parseOptions({argv + 1, argv + argc}).options;
  terminals::WebTerminal terminal;
  platform::WebFiles files(kDataDirectory, kPackedDirectory);
  // Whatever the game keeps goes to the player's directory, as the terminal program's files go
  // to its data directory.
  chdir(kDataDirectory);
  for (;;) {
    try {
      play(terminal, files, options);
    } catch (const std::exception& e) {
      // Nothing of the game should get here; the browser's console shows it if it does.
      std::fprintf(stderr, "zelmo: %s\n", e.what());
    }
    terminal.waitForRestart();
  }
}
