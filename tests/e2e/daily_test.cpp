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
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--daily=2024-02-29", "--no-record"}, "2024-02-29"},
      {{"--daily", "--no-record"}, today},
  };
  for (const auto& [args, day] : cases) {
    SCOPED_TRACE(day);
    Start start;
    start.args = args;
    Pane pane(start);
    const std::string line = " The galaxy of " + day + ".";
    ASSERT_TRUE(pane.waitForText(line)) << pane.capture().text();
    EXPECT_TRUE(pane.waitForText(" Do you wish to receive instructions (Y or N) "));
    pane.press("C-c");
    EXPECT_EQ(pane.waitForExit(), 130);
    EXPECT_TRUE(pane.waitUntil(
        [&](const Capture& c) { return lastLine(c) == "zelmo --daily=" + day; }))
        << pane.capture().text();
  }
}

}  // namespace
