// A terminal in front of another one that tells a listener what the game asks of it: how many
// cells each show changed since the show before, every wait for a key (and whether the bridge
// waits for a command then) and every pause. The benchmark of the real backend reads these
// reports on the other end of a pipe to set the bytes it receives against the cells that
// changed.
#pragma once

#include "console/terminal.h"

namespace bench {

// The cells in which two screens differ, character or colours.
int changedCells(const console::Screen& before, const console::Screen& after);

// One line per event on the descriptor: "S <cells>" for a show, "W <1 at the command prompt,
// else 0>" before a wait for a key, "P <milliseconds>" before a pause.
class ReportingTerminal : public console::Terminal {
 public:
  ReportingTerminal(console::Terminal& inner, int reportFd) : inner_(inner), fd_(reportFd) {}

  void show(const console::Screen& screen) override;
  console::Key waitKey() override;
  void beep() override { inner_.beep(); }
  void sleep(std::chrono::milliseconds duration) override;
  void dropTypedKeys() override { inner_.dropTypedKeys(); }

 private:
  void report(char kind, long value) const;

  console::Terminal& inner_;
  int fd_;
  // What the terminal showed before the first show: a cleared screen in its own colours.
  console::Screen last_;
};

}  // namespace bench
