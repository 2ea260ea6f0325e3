// The instructions shipped as ZELMO.HLP: the pager shows every line after one blank and has no
// automatic paging, so each line must fit the row and each page the screen, with room below it
// for the continue prompt.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/pane.h"

namespace {

TEST(HelpFile, PagesFitTheScreen) {
  std::ifstream in(e2e::sourceDir() / "ZELMO.HLP");
  ASSERT_TRUE(in) << "ZELMO.HLP is missing from the source tree";
  std::vector<int> pages{0};
  std::string line;
  std::string last;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    EXPECT_EQ(line.find('\r'), std::string::npos) << "line " << number << " ends in CR LF";
    for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << "line " << number;
    last = line;
    if (line.rfind(".CONT", 0) == 0) {
      pages.push_back(0);
    } else if (line.empty() || line[0] != '.') {
      EXPECT_LE(line.size(), 79u) << "line " << number << " wraps: " << line;
      ++pages.back();
    }
  }
  // The last page break leaves a clean screen for the questions that follow.
  EXPECT_EQ(last.rfind(".CONT", 0), 0u) << "the file should end with a page break";
  EXPECT_GE(pages.size(), 4u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_LE(pages[p], 20) << "page " << p + 1 << " has " << pages[p] << " lines";
  }
}

}  // namespace
