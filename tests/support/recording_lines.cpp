// Recordings taken apart and edited for the tests.
#include "tests/support/recording_lines.h"

namespace testing_support {

// Text that ends in a line feed yields no empty line after it: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at + 1));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

ChangedKey withAKeyChanged(const std::string& text) {
  std::vector<std::string> lines = linesOf(text);
  std::size_t keys = 0, at = lines.size();
  // Searches backwards and never examines index 0, which is thus free to mean that fewer than ten
  // keys were found.
  while (at-- > 1) {
    if (lines[at].find(",\"i\",") != std::string::npos && ++keys == 10) break;
  }
  ChangedKey changed;
  if (at < 1) return changed;
  // The pattern is six characters long, so this is the index of the key itself, just after its
  // opening quote.
  const std::size_t quote = lines[at].find(",\"i\",\"") + 6;
  // A 3 becomes 4 and anything else 3, so the key always changes while the line keeps its length.
  lines[at][quote] = lines[at][quote] == '3' ? '4' : '3';
  for (const std::string& line : lines) changed.text += line;
  changed.line = at + 1;
  return changed;
}

}  // namespace testing_support
