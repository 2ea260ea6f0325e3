// Where the game keeps its files: the data directory chosen from the command line, the
// environment and the directory the game starts in; the places searched for the instructions;
// and the file channel over those two directories.
#include "cli/locations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failure/failure.h"
#include "platform/files.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;
using cli::Environment;
using cli::StartingPlace;

TEST(Locations, TheDataDirectoryIsTheChosenOneThenTheStartingPlaceWithFilesThenTheDataHome) {
  struct Case {
    const char* what;
    bool holdsHelp, holdsScores;
    std::optional<std::string> option;
    Environment env;
    fs::path expected;
  };
  const Environment home{"", "", "", "/home/p"};
  const std::vector<Case> cases = {
      {"an empty directory", false, false, {}, home, "/home/p/.local/share/zelmo"},
      {"the data home set", false, false, {}, {"", "/data", "", "/home/p"}, "/data/zelmo"},
      {"a relative data home is ignored", false, false, {}, {"", "data", "", "/home/p"},
       "/home/p/.local/share/zelmo"},
      {"a checkout or game directory with the instructions", true, false, {}, home, "/play"},
      {"an old game directory with only the scores", false, true, {}, home, "/play"},
      {"ZELMO_DIR over the starting place", true, true, {}, {"/z", "/data", "", "/home/p"}, "/z"},
      {"a relative ZELMO_DIR", false, false, {}, {"../z", "", "", "/home/p"}, "/z"},
      {"--dir over ZELMO_DIR", true, false, "/games/zelmo", {"/z", "", "", "/home/p"},
       "/games/zelmo"},
      {"a relative --dir", false, false, "kids/./zelmo", home, "/play/kids/zelmo"},
      {"no home at all", false, false, {}, {}, "/play"},
      {"a relative home", false, false, {}, {"", "", "", "p"}, "/play"},
  };
  for (const Case& c : cases) {
    const StartingPlace start{"/play", c.holdsHelp, c.holdsScores};
    EXPECT_EQ(cli::dataDirectory(start, c.option, c.env), c.expected) << c.what;
  }
}

TEST(Locations, TheInstructionsAreSoughtInTheDataDirectoryThenBesideTheProgramThenTheDataDirs) {
  struct Case {
    fs::path executable;
    std::string dataDirs;
    std::vector<fs::path> expected;
  };
  const std::vector<Case> cases = {
      {"/opt/zelmo/bin/zelmo",
       "",
       {"/d", "/opt/zelmo/share/zelmo", "/usr/local/share/zelmo", "/usr/share/zelmo"}},
      {"/usr/bin/zelmo", "/x", {"/d", "/usr/share/zelmo", "/x/zelmo"}},
      // Empty and relative entries do not count; an unknown program path is left out.
      {"", "/a::share:/b/", {"/d", "/a/zelmo", "/b/zelmo"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::helpDirectories("/d", c.executable, c.dataDirs), c.expected) << c.executable;
  }
}

// The channel reads the instructions from where they were found and keeps the scores in the
// data directory, which it makes when the score file is first opened there.
TEST(GameFiles, InstructionsComeFromTheirOwnPlaceAndTheDataDirectoryIsMadeWhenNeeded) {
  testing_support::TempDir dir;
  fs::create_directory(dir.path() / "share");
  dir.write("share/ZELMO.HLP", "installed\n");
  const fs::path data = dir.path() / "home/.local/share/zelmo";
  platform::DiskFiles files(data, dir.path() / "share");
  files.openText("ZELMO.HLP");
  EXPECT_EQ(files.readLine(), "installed");
  EXPECT_FALSE(fs::exists(data));
  files.openRecords("ZELMO.DAT", 200);
  EXPECT_TRUE(fs::is_directory(data));
  files.updateRecord(1, [](const std::string&) { return std::string(200, 'x'); });
  EXPECT_EQ(fs::file_size(data / "ZELMO.DAT"), 200u);
}

TEST(GameFiles, ADataDirectoryThatCannotBeMadeIsAFailureOfTheScoreFile) {
  testing_support::TempDir dir;
  dir.write("taken", "a file where the directory should be");
  platform::DiskFiles files(dir.path() / "taken" / "zelmo");
  try {
    files.openRecords("ZELMO.DAT", 200);
    FAIL() << "opened a score file under a plain file";
  } catch (const failure::Failure& f) {
    EXPECT_EQ(f.number(), failure::kPathNotFound);
  }
}

}  // namespace
