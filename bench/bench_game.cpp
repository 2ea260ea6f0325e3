// The fixed game over the real terminal, for the benchmark of what the backend sends: the
// game of the program itself, with the real ncurses backend, but with the benchmark's seed and
// a clock that stands still, so that the same keys always draw the same pages. Every show, wait
// and pause is reported on the descriptor given as the only argument.
//   bench_game <report-fd>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/reporting_terminal.h"
#include "bench/script.h"
#include "driver/driver.h"
#include "console/console.h"
#include "terminals/curses_terminal.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bench_game <report-fd>\n", stderr);
    return 2;
  }
  const int reportFd = std::atoi(argv[1]);
  try {
    terminals::CursesTerminal terminal;
    try {
      bench::ReportingTerminal reporting(terminal, reportFd);
      console::Console con(reporting);
      platform::MixingRandom random(bench::kSeed);
      platform::FixedClock clock(bench::kClockSeconds);
      platform::DiskFiles files(".");
      model::Game game(con, random, clock, files);
      driver::initTables(game);
      terminal.finish();
    } catch (const console::SessionEnded& ended) {
      return ended.status();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_game: %s\n", e.what());
    return 1;
  }
  return 0;
}
