// Where the game keeps its files. The data directory holds ZELMO.DAT, the top-ten tables, and
// usually ZELMO.HLP, the instructions:
//   1. the directory named by --dir, or else by ZELMO_DIR;
//   2. else the directory the program is started in, when it holds ZELMO.HLP or ZELMO.DAT (a
//      checkout of the game, an old game directory);
//   3. else $XDG_DATA_HOME/zelmo, by default ~/.local/share/zelmo, so that every game of a
//      player adds to one score table wherever it is started.
// ZELMO.HLP is looked for in the data directory, then in ../share/zelmo beside the program
// (wherever it was installed), then in zelmo/ under each directory of $XDG_DATA_DIRS (by
// default /usr/local/share:/usr/share). Deciding is pure; findLocations gathers the facts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

namespace fs = std::filesystem;

inline constexpr const char* kHelpName = "ZELMO.HLP";
inline constexpr const char* kScoresName = "ZELMO.DAT";

// The variables that choose the directories; an empty text stands for a variable that is not
// set, as it does for the XDG variables themselves.
struct Environment {
  std::string zelmoDir;     // ZELMO_DIR
  std::string dataHome;     // XDG_DATA_HOME
  std::string dataDirs;     // XDG_DATA_DIRS
  std::string home;         // HOME, or the player's home from the password database
};

// The directory the program is started in, and what it holds.
struct StartingPlace {
  fs::path directory;  // absolute
  bool holdsHelp = false;
  bool holdsScores = false;
};

// The data directory, absolute. A relative --dir or ZELMO_DIR counts from the starting place;
// relative XDG directories are ignored, as the XDG rules say. Without any home at all the game
// stays in the starting place.
fs::path dataDirectory(const StartingPlace& start, const std::optional<std::string>& optionDir,
                       const Environment& env);

// The directories to look for ZELMO.HLP in, in order. `executable` is the program's own path
// (empty when unknown: that place is left out).
std::vector<fs::path> helpDirectories(const fs::path& dataDir, const fs::path& executable,
                                      const std::string& dataDirs);

struct Locations {
  fs::path dataDir;
  // Where ZELMO.HLP is read from: the first directory of the search that holds it, or the data
  // directory when none does (opening it there then fails as a missing file does).
  fs::path helpDir;
  bool helpFound = false;
  // The program's own file (empty when unknown), beside which its other programs are.
  fs::path executable;
};

// The locations of this start: the working directory, the environment, the program's path
// (from /proc/self/exe, else argv0) and which of the places hold the files.
Locations findLocations(const std::optional<std::string>& optionDir, const char* argv0);

}  // namespace cli
