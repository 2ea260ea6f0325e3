// The data directory and the search for the instructions: the rules, then the real look-ups.
#include "cli/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace cli {

namespace {

// An XDG directory counts only when it is absolute.
std::optional<fs::path> xdgDirectory(std::string_view text) {
  fs::path dir(text);
  if (text.empty() || !dir.is_absolute()) return std::nullopt;
  return dir;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string homeDirectory() {
  if (std::string home = variable("HOME"); !home.empty()) return home;
  std::string buffer(16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return "";
}

// The name is there: a file, a link, or whatever stands in its place. Such a directory is
// meant to be the game's, and whatever is wrong with the file there is reported when it is used.
bool holdsName(const fs::path& dir, const char* name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(dir / name, ec));
}

// There is something to read under the name (a link is followed).
bool holdsFile(const fs::path& dir, const char* name) {
  std::error_code ec;
  return fs::exists(fs::status(dir / name, ec));
}

}  // namespace

fs::path dataDirectory(const StartingPlace& start, const std::optional<std::string>& optionDir,
                       const Environment& env) {
  if (optionDir && !optionDir->empty()) return (start.directory / *optionDir).lexically_normal();
  if (!env.zelmoDir.empty()) return (start.directory / env.zelmoDir).lexically_normal();
  if (start.holdsHelp || start.holdsScores) return start.directory;
  if (auto dataHome = xdgDirectory(env.dataHome)) return *dataHome / "zelmo";
  if (auto home = xdgDirectory(env.home)) return *home / ".local" / "share" / "zelmo";
  return start.directory;
}

std::vector<fs::path> helpDirectories(const fs::path& dataDir, const fs::path& executable,
                                      const std::string& dataDirs) {
  std::vector<fs::path> dirs{dataDir};
  if (!executable.empty()) {
    dirs.push_back((executable.parent_path() / ".." / "share" / "zelmo").lexically_normal());
  }
  const std::string list = dataDirs.empty() ? "/usr/local/share:/usr/share" : dataDirs;
  for (std::size_t from = 0; from <= list.size();) {
    std::size_t to = list.find(':', from);
    if (to == std::string::npos) to = list.size();
    if (auto dir = xdgDirectory(std::string_view(list).substr(from, to - from))) {
      dirs.push_back(*dir / "zelmo");
    }
    from = to + 1;
  }
  return dirs;
}

Locations findLocations(const std::optional<std::string>& optionDir, const char* argv0) {
  StartingPlace start;
  std::error_code ec;
  start.directory = fs::current_path(ec);
  if (ec) start.directory = ".";
  start.holdsHelp = holdsName(start.directory, kHelpName);
  start.holdsScores = holdsName(start.directory, kScoresName);

  Environment env;
  env.zelmoDir = variable("ZELMO_DIR");
  env.dataHome = variable("XDG_DATA_HOME");
  env.dataDirs = variable("XDG_DATA_DIRS");
  env.home = homeDirectory();

  fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    executable.clear();
    const std::string_view name = argv0 != nullptr ? argv0 : "";
    // A name without a slash was found on the PATH: its directory is not known.
    if (name.find('/') != std::string_view::npos) executable = start.directory / name;
  }

  Locations found;
  found.dataDir = dataDirectory(start, optionDir, env);
  found.helpDir = found.dataDir;
  found.executable = executable;
  for (const fs::path& dir : helpDirectories(found.dataDir, executable, env.dataDirs)) {
    if (holdsFile(dir, kHelpName)) {
      found.helpDir = dir;
      found.helpFound = true;
      break;
    }
  }
  return found;
}

}  // namespace cli
