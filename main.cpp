// The program's entry: the command line, then one game context over the real terminal, the
// system clock, a freshly seeded generator and the files of the working directory.
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "driver/sitting.h"
#include "console/console.h"
#include "console/curses_terminal.h"
#include "console/terminal_check.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/save_file.h"

#ifndef ZELMO_VERSION
#define ZELMO_VERSION "1.2"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: zelmo [--seed N] [--new] | --help | --version | --check-terminal\n"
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
    "  ZELMO.SAV  the game in progress, kept at every command prompt; the next\n"
    "             start offers to resume it\n"
    "\n"
    "Options:\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "  --check-terminal  show colours, characters and keys as the game sees them\n"
    "  --seed N          play the sitting of seed N (0 to 4294967295) again: the same\n"
    "                    keys give the same game; the game ends by showing its seed\n"
    "  --new             start a new game and leave a saved one waiting\n"
    "\n"
    "With NO_COLOR set the game is drawn without colours.\n";

enum class Run { kGame, kCheck };

// A seed as typed: a whole number from 0 to 2^32 - 1, digits only.
bool parseSeed(const char* text, std::uint32_t& seed) {
  if (*text == '\0' || std::strlen(text) > 10) return false;
  std::uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(*c - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  seed = static_cast<std::uint32_t>(value);
  return true;
}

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
  std::uint32_t seed = 0;
  bool seeded = false;
  bool askToResume = true;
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
    // A sitting to replay, and a new game in place of a waiting one.
    if (std::strcmp(argv[i], "--seed") == 0) {
      if (i + 1 >= argc || !parseSeed(argv[i + 1], seed)) {
        std::fprintf(stderr, "zelmo: --seed needs a whole number from 0 to 4294967295\n");
        return 2;
      }
      seeded = true;
      ++i;
      continue;
    }
    if (std::strcmp(argv[i], "--new") == 0) {
      askToResume = false;
      continue;
    }
    std::fprintf(stderr, "zelmo: unknown option '%s' (try zelmo --help)\n", argv[i]);
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("zelmo: standard input and output must be a terminal\n", stderr);
    return 1;
  }
  if (!seeded) seed = platform::seedFromClock();
  int status = 0;
  int endSignal = 0;
  // What the program says below the last page when it ends: how to replay the sitting, and why
  // its game could not be kept.
  std::string replay;
  std::string trouble;
  try {
    console::CursesTerminal terminal;
    console::Console con(terminal);
    platform::DiskFiles files(".");
    platform::DiskSaveFile saveFile(".");
    driver::Sitting sitting(con, files, seed, &saveFile, askToResume);
    auto farewell = [&] {
      replay = "zelmo --seed " + std::to_string(sitting.seed());
      trouble = sitting.trouble();
    };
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
        sitting.play();
        farewell();
        terminal.finish();
      }
    } catch (const console::SessionEnded& ended) {
      status = ended.status();
      endSignal = ended.signalNumber();
      if (run == Run::kGame) {
        farewell();
        if (ended.keepsPage()) terminal.finish();
      }
    }
  } catch (const std::exception& e) {
    // The terminal is restored by now: the message goes below the shell's last line.
    std::fprintf(stderr, "zelmo: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fputs("zelmo: an unexpected failure ended the game\n", stderr);
    return 1;
  }
  if (!trouble.empty()) {
    std::fprintf(stderr, "zelmo: the game in progress could not be saved: %s\n", trouble.c_str());
  }
  if (!replay.empty()) std::printf("%s\n", replay.c_str());
  if (endSignal != 0) endBySignal(endSignal);
  return status;
}
