// The small-window message, from its longest wording to its shortest.
#include "terminals/small_window.h"

#include <algorithm>

namespace terminals {

namespace {

using Words = std::vector<std::string>;

// Fills rows of at most `width` characters word by word; a word longer than a row is cut.
std::vector<std::string> wrap(const Words& words, int width) {
  // A width of at least 1 makes each cut below shorten the word; at 0 the loop would never end.
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  for (std::string word : words) {
    // The 1 counts the space before the word: at width 8, "Needs" and "at" fill a row exactly.
    if (!line.empty() && line.size() + 1 + word.size() > w) {
      lines.push_back(line);
      line.clear();
    }
    // The rest of a cut word opens a row that later words may join: 10 characters at width 4 give
    // 4, 4 and 2.
    while (word.size() > w) {
      if (!line.empty()) lines.push_back(line);
      lines.push_back(word.substr(0, w));
      word.erase(0, w);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> smallWindowMessage(int cols, int rows, int neededCols, int neededRows) {
  // A size is one word: "80 x 24" never breaks between its numbers.
  auto size = [](int c, int r, const char* after) {
    return std::to_string(c) + " x " + std::to_string(r) + after;
  };
  // The first wording that fits is taken, so the order must stay longest to shortest.
  const std::vector<Words> wordings = {
      {"Zelmo", "needs", "a", "window", "of", "at", "least", size(neededCols, neededRows, ";"),
       "this", "one", "is", size(cols, rows, "."), "The", "game", "goes", "on", "when", "the",
       "window", "is", "larger."},
      {"Zelmo", "needs", "at", "least", size(neededCols, neededRows, ";"), "this", "one", "is",
       size(cols, rows, "."), "It", "goes", "on", "when", "the", "window", "is", "larger."},
      {"Zelmo", "needs", size(neededCols, neededRows, ";"), "this", "one", "is",
       size(cols, rows, "."), "It", "goes", "on", "when", "larger."},
      {"Zelmo", "needs", size(neededCols, neededRows, ","), "not", size(cols, rows, ".")},
      {"Needs", size(neededCols, neededRows, "")},
  };
  std::vector<std::string> lines;
  for (const Words& words : wordings) {
    lines = wrap(words, cols);
    const bool fits = static_cast<int>(lines.size()) <= rows &&
                      std::all_of(lines.begin(), lines.end(), [&](const std::string& l) {
                        return static_cast<int>(l.size()) <= cols;
                      });
    // Since wrap cuts long words, its rows alone cannot reveal a cut. With 6 columns "80 x 25"
    // becomes "80 x 2" and "5", which may fit but is not whole.
    const bool whole = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      return static_cast<int>(w.size()) <= cols;
    });
    if (fits && whole) return lines;
  }
  // No wording passed, so the shortest one's rows remain; those beyond the window's height are
  // dropped, a negative height counting as 0.
  if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(std::max(rows, 0)));
  return lines;
}

}  // namespace terminals
