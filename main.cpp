// The program's entry: the command line, then one game context over the real terminal, the
// system clock, a freshly seeded generator and the files of the working directory.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "driver/driver.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/terminal_check.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

#ifndef ZELMO_VERSION
#define ZELMO_VERSION "1.2"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: zelmo [--help | --version | --check-terminal]\n"
    "\n"
    "Zelmo is a turn-based space-war game for an 80 x 25 colour text screen.\n"
    "You command the starship Farstrider and must destroy every Gorvath battle\n"
    "cruiser in the galaxy before the deadline stardate.\n"
    "\n"
    "Start it without arguments in a terminal window of at least 80 x 24\n"
    "characters, in the directory that holds ZELMO.HLP. Every command on the\n"
    "bridge is one key:\n"
    "  0  course (a warp move)        3  phasers\n"
    "  1  self-destruct               4  photon torpedo on a course\n"
    "  2  long range scan             5  photon torpedo aimed by the computer\n"
    "Courses run from 1 (right) through 3 (up), 5 (left) and 7 (down) to\n"
    "below 9, as on the course rose of the bridge. Numbers are typed and ended\n"
    "with Enter; Backspace, Delete, the arrows, Home, End and Insert edit them,\n"
    "and Escape wipes the line. Ctrl-C ends the program at once; Ctrl-Z\n"
    "suspends it.\n"
    "\n"
    "Files, in the working directory:\n"
    "  ZELMO.HLP  the instructions, read (never written) when you ask for them\n"
    "  ZELMO.DAT  the top-ten tables of every level, made when a game ends\n"
    "\n"
    "Options:\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "  --check-terminal  show colours, characters and keys as the game sees them\n"
    "\n"
    "With NO_COLOR set the game is drawn without colours.\n";

enum class Run { kGame, kCheck };

// Ends the process by the signal that ended the session, once the terminal is restored.
[[noreturn]] void endBySignal(int number) {
  std::fflush(nullptr);
  std::signal(number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(number);
  _exit(128 + number);
}

}  // namespace

int main(int argc, char** argv) {
  Run run = Run::kGame;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("zelmo " ZELMO_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--check-terminal") == 0) {
      run = Run::kCheck;
      continue;
    }
    std::fprintf(stderr, "zelmo: unknown option '%s' (try zelmo --help)\n", argv[i]);
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zelmo: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  int status = 0;
  int endSignal = 0;
  try {
    console::CursesTerminal terminal;
    try {
      if (run == Run::kCheck) {
        int keys = 0;
        console::Key key;
        for (;;) {
          terminal.show(console::terminalCheckPage(keys, key));
          key = terminal.waitKey();
          if (key.code == 13) break;
          ++keys;
        }
      } else {
        console::Console con(terminal);
        platform::MixingRandom random = platform::MixingRandom::fromEntropy();
        platform::SystemClock clock;
        platform::DiskFiles files(".");
        model::Game game(con, random, clock, files);
        driver::initTables(game);
        terminal.finish();
      }
    } catch (const console::SessionEnded& ended) {
      status = ended.status();
      endSignal = ended.signalNumber();
      if (ended.keepsPage() && run == Run::kGame) terminal.finish();
    }
  } catch (const std::exception& e) {
    // The terminal is restored by now: the message goes below the shell's last line.
    std::fprintf(stderr, "zelmo: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fputs("zelmo: an unexpected failure ended the game\n", stderr);
    return 1;
  }
  if (endSignal != 0) endBySignal(endSignal);
  return status;
}
