// The real terminal: the screen model drawn through ncursesw in an 80 x 25 region of the
// player's terminal, and single keys read without echo. The terminal is restored when the
// object goes away, whichever way the program ends.
#pragma once

#include <memory>
#include <stdexcept>

#include "console/terminal.h"

namespace console {

// The player ended the program from the keyboard (Ctrl-C) or the terminal went away (hang-up,
// end of input, a termination signal). Not a failure of the game: it unwinds to main.
class SessionEnded : public std::runtime_error {
 public:
  explicit SessionEnded(const char* why, int status) : std::runtime_error(why), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const Screen& screen) override;
  Key waitKey() override;
  void beep() override;
  void sleep(std::chrono::milliseconds duration) override;

  // Leaves the terminal as it was and prints the last screen's text below the shell's
  // previous output, so that the last page stays readable after the program ends.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace console
