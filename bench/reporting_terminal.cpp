// The reporting terminal.
#include "bench/reporting_terminal.h"

#include <unistd.h>

#include <cstdio>

#include "bench/script.h"

namespace bench {

int changedCells(const console::Screen& before, const console::Screen& after) {
  int changed = 0;
  for (int r = 1; r <= console::kRows; ++r) {
    for (int c = 1; c <= console::kCols; ++c) {
      if (!(before.at(r, c) == after.at(r, c))) ++changed;
    }
  }
  return changed;
}

void ReportingTerminal::report(char kind, long value) const {
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%c %ld\n", kind, value);
  // A short pipe write is atomic; a listener that has gone away only loses its reports.
  [[maybe_unused]] const ssize_t written = write(fd_, line, static_cast<std::size_t>(length));
}

void ReportingTerminal::show(const console::Screen& screen) {
  // Reported before the drawing, so the listener has the count by the time the bytes arrive.
  report('S', changedCells(last_, screen));
  last_ = screen;
  inner_.show(screen);
}

console::Key ReportingTerminal::waitKey() {
  report('W', atCommandPrompt(last_) ? 1 : 0);
  return inner_.waitKey();
}

void ReportingTerminal::sleep(std::chrono::milliseconds duration) {
  report('P', static_cast<long>(duration.count()));
  inner_.sleep(duration);
}

}  // namespace bench
