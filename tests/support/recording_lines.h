// Recordings taken apart and edited the way the tests of their checking need: line by line,
// and with one key of the game changed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// The lines of a recording, each with its line feed.
std::vector<std::string> linesOf(const std::string& text);

// The recording with its tenth key from the end (a digit of a command) made another digit, and
// the number of that key's line (counted from 1; 0 when the recording has fewer keys).
struct ChangedKey {
  std::string text;
  std::size_t line = 0;
};
ChangedKey withAKeyChanged(const std::string& text);

}  // namespace testing_support
