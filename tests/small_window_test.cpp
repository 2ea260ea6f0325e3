// The message of a window too small for the game, in every size from a row of 20 cells up.
#include "terminals/small_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using terminals::smallWindowMessage;

// The row of the message that holds the text, or -1.
int rowWith(const std::vector<std::string>& lines, const std::string& text) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

TEST(SmallWindow, BothSizesStayWholeOnARowAndTheMessageFitsTheWindow) {
  for (int cols = 20; cols < 80; ++cols) {
    for (int rows = 5; rows < 24; ++rows) {
      SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
      const std::vector<std::string> lines = smallWindowMessage(cols, rows, 80, 24);
      ASSERT_LE(static_cast<int>(lines.size()), rows);
      for (const std::string& line : lines) ASSERT_LE(static_cast<int>(line.size()), cols);
      ASSERT_NE(rowWith(lines, "80 x 24"), -1);
      ASSERT_NE(rowWith(lines, std::to_string(cols) + " x " + std::to_string(rows)), -1);
    }
  }
}

TEST(SmallWindow, TheWholeTextWhereThereIsRoomAndAShorterOneWhereNot) {
  EXPECT_EQ(smallWindowMessage(30, 10, 80, 24),
            (std::vector<std::string>{"Zelmo needs a window of at", "least 80 x 24; this one is",
                                      "30 x 10. The game goes on when", "the window is larger."}));
  EXPECT_EQ(smallWindowMessage(20, 5, 80, 24),
            (std::vector<std::string>{"Zelmo needs at least", "80 x 24; this one is",
                                      "20 x 5. It goes on", "when the window is", "larger."}));
  // Below 20 x 5 what fits, cut where it must be.
  for (const auto& [cols, rows] : {std::pair{12, 2}, {5, 1}, {1, 1}}) {
    const std::vector<std::string> lines = smallWindowMessage(cols, rows, 80, 24);
    EXPECT_LE(static_cast<int>(lines.size()), rows);
    for (const std::string& line : lines) EXPECT_LE(static_cast<int>(line.size()), cols);
  }
}

}  // namespace
