// The working directory of a file-reading fuzz target: one fresh temporary directory for the
// whole run, made on the first input and removed when the run ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class FuzzWorkDir {
 public:
  FuzzWorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zelmo-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~FuzzWorkDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FuzzWorkDir(const FuzzWorkDir&) = delete;
  FuzzWorkDir& operator=(const FuzzWorkDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& fuzzWorkDir() {
  static const FuzzWorkDir dir;
  return dir.path();
}
