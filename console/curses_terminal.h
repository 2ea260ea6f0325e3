// The real terminal: the screen model drawn through ncursesw in an 80 x 25 region of the
// player's terminal, and single keys read without echo. The terminal is restored when the
// object goes away, whichever way the program ends.
#pragma once

#include <memory>
#include <stdexcept>

#include "console/terminal.h"

namespace console {

// The player ended the program from the keyboard (Ctrl-C) or the terminal went away (hang-up,
// end of input, a termination signal). Not a failure of the game: it unwinds to main, which
// restores the terminal and ends the process with status().
class SessionEnded : public std::runtime_error {
 public:
  SessionEnded(const char* why, int status, int signalNumber = 0, bool keepsPage = false)
      : std::runtime_error(why), status_(status), signal_(signalNumber), keepsPage_(keepsPage) {}
  int status() const noexcept { return status_; }
  // The signal that ended the session, 0 for none; main ends the process by it again once the
  // terminal is restored, so that the parent sees how the program ended.
  int signalNumber() const noexcept { return signal_; }
  // True when the last page should stay on the terminal, as after a normal end (Ctrl-C).
  bool keepsPage() const noexcept { return keepsPage_; }

 private:
  int status_;
  int signal_;
  bool keepsPage_;
};

class CursesTerminal : public Terminal {
 public:
  // Takes over the terminal; throws std::runtime_error when it cannot be used.
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const Screen& screen) override;
  // Throws SessionEnded for Ctrl-C, a termination signal or a terminal that has gone.
  Key waitKey() override;
  void beep() override;
  // Watches the keyboard meanwhile: Ctrl-C ends the program at once.
  void sleep(std::chrono::milliseconds duration) override;
  // Ctrl-C among the dropped keys still ends the program.
  void dropTypedKeys() override;

  // Gives the terminal back as it was and prints the last screen's text grey on black below
  // the shell's previous output, so that the last page stays readable after the program ends.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace console
