// The daily galaxy in a real terminal: today's (UTC) or an earlier day's, named above the first
// question, and the line that plays it again when the program ends.
#include <gtest/gtest.h>

#include <chrono>

#include "driver/daily.h"
#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

using namespace e2e;

TEST(DailyGame, TheFirstQuestionNamesTheDayAndTheEndHowToPlayItAgain) {
  if (!Pane::available()) GTEST_SKIP() << "tmux is not installed; end-to-end tests skipped";
  // Today's is read a moment before the game starts: just after midnight UTC it may be the
  // next day's.
  const std::string today = driver::dayText(driver::utcDay(std::chrono::system_clock::now()));
  // The line below the last page names the command as the player started it: the play script
  // gives its own name.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string day;  // named above the first question; none for a seed
    std::string again;
  } cases[] = {
      {{"--daily=2024-02-29", "--no-record"}, {}, "2024-02-29", "zelmo --daily=2024-02-29"},
      {{"--daily", "--no-record"}, {}, today, "zelmo --daily=" + today},
      {{"--daily=2024-02-29", "--no-record"}, {"ZELMO_COMMAND=./play"}, "2024-02-29",
       "./play --daily=2024-02-29"},
      {{"--seed", "7", "--no-record"}, {"ZELMO_COMMAND=./play"}, "", "./play --seed 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.again);
    Start start;
    start.args = c.args;
    start.env = c.env;
    Pane pane(start);
    if (!c.day.empty()) {
      const std::string line = " The galaxy of " + c.day + ".";
      ASSERT_TRUE(pane.waitForText(line)) << pane.capture().text();
    }
    EXPECT_TRUE(pane.waitForText(" Do you wish to receive instructions (Y or N) "));
    pane.press("C-c");
    EXPECT_EQ(pane.waitForExit(), 130);
    EXPECT_TRUE(pane.waitUntil([&](const Capture& c2) { return lastLine(c2) == c.again; }))
        << pane.capture().text();
  }
}

}  // namespace
