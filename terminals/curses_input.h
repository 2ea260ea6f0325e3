// What the curses backend reads from the player's terminal: the keys, in raw mode so that every
// control key reaches the game as its code, decoded from the terminal's bytes (the sequences of
// the named keys by curses, typed characters by wire/utf8_decoder.h) and turned into the game's
// keys by wire/key_mapping.h; the signals (the end of the program, a resize, a suspension from
// outside); and the pauses, during which keys typed are kept for the next waits. Ctrl-C is the
// break key and ends the program; Ctrl-Z suspends it. Every wait is one poll() on the keyboard
// and the pipe that signals wake it through, with a timeout only while cells blink without the
// terminal's help, so an idle game costs no processor time.
#pragma once

#include <signal.h>

#include <chrono>
#include <cwchar>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "console/terminal.h"
#include "terminals/curses_output.h"
#include "wire/key_mapping.h"
#include "wire/utf8_decoder.h"

namespace terminals {

class CursesInput {
 public:
  // The output that the input draws through: a screen held back is drawn before a wait, the
  // window again after a resize or a resume.
  explicit CursesInput(CursesOutput& output) : output_(output) {}
  ~CursesInput();
  CursesInput(const CursesInput&) = delete;
  CursesInput& operator=(const CursesInput&) = delete;

  // Before curses starts: our handlers of the signals go in first, so that curses installs none
  // of its own. `unicode`: typed bytes are UTF-8, otherwise the locale's own single bytes.
  void start(bool unicode);

  // Keys typed ahead are waiting: the screen shown now is changed by the next one at once.
  bool keysWaiting();
  // Throws SessionEnded for Ctrl-C, a termination signal or a terminal that has gone.
  console::Key waitKey();
  // The next key; with a timeout of 0 or more milliseconds none when it passes first.
  std::optional<console::Key> nextKey(long long timeoutMs);
  // Ctrl-C among the dropped keys still ends the program.
  void dropTypedKeys();
  // A pause that watches the keyboard meanwhile: Ctrl-C ends the program at once.
  void sleep(std::chrono::milliseconds duration);

 private:
  enum class Probe { kNothing, kEnded, kGivenBack };
  enum class Wake { kInput, kOther, kHangUp };

  int readCurses(wint_t* ch);
  Probe probeInput();
  int nextInput(wint_t* ch);
  bool escapeQueued() const;
  bool readTyped(bool keep);
  Wake idle(int timeoutMs, bool forKey);
  void handleSignals();
  void applyWindowSize();
  void drainWakePipe() const;
  void suspend();
  void resume();

  CursesOutput& output_;
  bool unicode_ = false;
  bool canSuspend_ = false;   // SIGTSTP was not ignored when the program started
  bool inputPolled_ = false;  // poll() last said the keyboard had input for curses
  bool typedAhead_ = false;   // more keys were already waiting when the last key was taken
  bool inputSeen_ = false;    // poll() found input that no read of curses has taken since
  wire::KeyMapping keys_;     // what the game makes of the keys read
  int wakeRead_ = -1;         // the self-pipe through which signals wake a wait
  int wakeWriteEnd_ = -1;
  std::vector<std::pair<int, struct sigaction>> savedActions_;
  // Typed bytes to characters: UTF-8, or the locale's own single bytes.
  wire::Utf8Decoder utf8_;
  // What curses has delivered and no read has taken yet, decoded: OK with a character, or
  // KEY_CODE_YES with a key code.
  std::deque<std::pair<int, wint_t>> decoded_;
  // Keys read during a pause, in the order typed, for the next waits.
  std::deque<std::pair<int, wint_t>> typed_;
};

}  // namespace terminals
