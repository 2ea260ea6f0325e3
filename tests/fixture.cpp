// Temporary working directories for tests.
#include "tests/fixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace testing_support {

// Turns a screen into text that a test can compare, and gives a test a directory of its own: the
// constructor makes it, `write` and `read` move whole files through it as raw bytes, and the
// destructor removes it with its contents.
std::string screenText(const console::Screen& screen) {
  std::string shown;
  std::size_t written = 0;  // the length of `shown` up to the last row with a character
  for (int r = 1; r <= console::kRows; ++r) {
    std::string row = line(screen, r);
    for (char& c : row) {
      if (c == '\0') c = '_';
    }
    shown += "\n" + row;
    if (!row.empty()) written = shown.size();
  }
  shown.resize(written);
  return shown;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelmo-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` is the real path only after it.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken these rights away, and without them nothing inside could be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, std::string_view contents) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string TempDir::read(const std::string& name) const { return readFile(path_ / name); }

}  // namespace testing_support
