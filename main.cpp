// The program's entry: the command line, then one game context over the real terminal, the
// system clock, a freshly seeded generator and the files of the working directory.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "bridge/driver.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

namespace {

constexpr const char* kUsage =
    "Usage: zelmo [--help | --version]\n"
    "\n"
    "Zelmo is a turn-based space-war game for an 80 x 25 colour text screen. You command the\n"
    "starship Farstrider and must destroy every Gorvath battle cruiser in the galaxy before the\n"
    "deadline stardate.\n"
    "\n"
    "Start it in a terminal of at least 80 x 24 characters. Every command is one key:\n"
    "  0 course (a warp move)      3 phasers\n"
    "  1 self-destruct             4 photon torpedo on a course\n"
    "  2 long range scan           5 photon torpedo aimed by the computer\n"
    "Ctrl-C ends the game at once; Ctrl-Z suspends it.\n"
    "\n"
    "Files, in the working directory:\n"
    "  ZELMO.HLP  the instructions, read when you ask for them\n"
    "  ZELMO.DAT  the top-ten tables of every level, created when a game ends\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("zelmo 1.2");
      return 0;
    }
    std::fprintf(stderr, "zelmo: unknown option '%s' (try zelmo --help)\n", argv[i]);
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zelmo: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  try {
    console::CursesTerminal terminal;
    int status = 0;
    try {
      console::Console con(terminal);
      platform::MixingRandom random = platform::MixingRandom::fromEntropy();
      platform::SystemClock clock;
      platform::DiskFiles files(".");
      model::Game game(con, random, clock, files);
      bridge::initTables(game);
      terminal.finish();
    } catch (const console::SessionEnded& ended) {
      status = ended.status();
    }
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelmo: %s\n", e.what());
    return 1;
  }
}
