// The real terminal: the screen model drawn through ncursesw in an 80 x 25 region of the
// player's terminal, and single keys read without echo. The terminal is restored when the
// object goes away, whichever way the program ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <stdexcept>

#include "console/terminal.h"
#include "terminals/backend.h"
#include "terminals/colours.h"

namespace terminals {

class CursesTerminal : public Terminal {
 public:
  // Takes over the terminal, to be drawn in the colours asked for where the terminal can show
  // them; throws std::runtime_error when it cannot be used.
  explicit CursesTerminal(ColourRequest colours = ColourRequest::kDetect);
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

  // The next key, if one comes within the time (a replay's controls); Ctrl-C and a terminal
  // that has gone end the session as in waitKey.
  std::optional<Key> keyWithin(std::chrono::milliseconds timeout);
  // A line below the game's 25 rows, shown in windows of 26 rows or more; empty for none.
  void setStatusLine(const std::string& text);
  // Which colours are drawn, in words, for the terminal check page.
  std::string colourLine() const;

  // Gives the terminal back as it was and prints the last screen's text grey on black below
  // the shell's previous output, so that the last page stays readable after the program ends.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace terminals
