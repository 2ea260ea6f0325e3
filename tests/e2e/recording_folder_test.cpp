// Where the real program records a sitting: only into a real folder of the player's own in the
// data directory. A name planted in the player's place (a link to a folder elsewhere, someone
// else's folder) gets the sitting not recorded and one line after the game that says why, and
// nothing is written outside; in a data directory that players share, each player records into
// recordings-UID, which --help names and --recordings lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

class RecordingFolders : public PaneTest {};

// The user that stands for another player: as root the tests can give files to it.
constexpr uid_t kOther = 65534;

void giveAway(const fs::path& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0) << path;
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

// The pane's rows as one text: a line longer than the pane goes on in the next row.
std::string joinedRows(const Capture& c) {
  std::string text;
  for (int r = 1; r <= c.rows(); ++r) text += c.row(r);
  return text;
}

TEST_F(RecordingFolders, ASittingIsRecordedOnlyIntoARealFolderOfThePlayersOwn) {
  const std::string mine = "recordings-" + std::to_string(::geteuid());
  struct Case {
    const char* name;
    bool shared;  // the data directory is someone else's, open to all players (1777)
    bool others;  // needs files of someone else's, which only root can make
    std::function<void(const fs::path& data, const fs::path& elsewhere)> plant;
    std::string recordedIn;  // the folder of the data directory that takes the recording
    std::string refused;     // otherwise the reason the line gives
  } cases[] = {
      {"recordings a link to a folder of the player's", false, false,
       [](const fs::path& data, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, data / "recordings");
       },
       "", "recordings is not a folder of yours (a symbolic link)"},
      {"recordings a link to a folder of someone else's", false, true,
       [](const fs::path& data, const fs::path& elsewhere) {
         ::chmod(elsewhere.c_str(), 0777);
         giveAway(elsewhere);
         fs::create_directory_symlink(elsewhere, data / "recordings");
         giveAway(data / "recordings");
       },
       "", "recordings is not a folder of yours (a symbolic link)"},
      {"recordings a folder of someone else's", false, true,
       [](const fs::path& data, const fs::path&) {
         fs::create_directory(data / "recordings");
         ::chmod((data / "recordings").c_str(), 0777);
         giveAway(data / "recordings");
       },
       "", "recordings is not a folder of yours (another user's)"},
      {"a shared directory where someone made recordings a link to theirs", true, true,
       [](const fs::path& data, const fs::path& elsewhere) {
         ::chmod(elsewhere.c_str(), 0777);
         giveAway(elsewhere);
         fs::create_directory_symlink(elsewhere, data / "recordings");
         giveAway(data / "recordings");
       },
       mine, ""},
      {"a shared directory where someone took the player's own name", true, true,
       [&](const fs::path& data, const fs::path& elsewhere) {
         ::chmod(elsewhere.c_str(), 0777);
         giveAway(elsewhere);
         fs::create_directory_symlink(elsewhere, data / mine);
         giveAway(data / mine);
       },
       "", mine + " is not a folder of yours (a symbolic link)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.others && ::geteuid() != 0) {
      std::cout << "skipped without root (files of someone else's): " << c.name << "\n";
      continue;
    }
    ScratchDir dir;
    const fs::path data = dir.path / "data";
    const fs::path elsewhere = dir.path / "elsewhere";
    fs::create_directories(data);
    fs::create_directories(elsewhere);
    if (c.shared) {
      ::chmod(data.c_str(), 01777);
      giveAway(data);
    }
    c.plant(data, elsewhere);
    Start start;
    start.args = {"--seed", "28", "--dir", data.string()};
    Pane pane(start);
    ASSERT_EQ(playToEnd(pane), 0) << pane.capture().text();
    ASSERT_TRUE(pane.waitForText("zelmo --seed 28")) << pane.capture().text();
    const std::string shown = joinedRows(pane.capture());
    if (!c.recordedIn.empty()) {
      EXPECT_NE(shown.find("zelmo --seed 28, recorded in "), std::string::npos) << shown;
      const std::vector<std::string> casts = namesIn(data / c.recordedIn);
      ASSERT_EQ(casts.size(), 1u);
      EXPECT_NE(shown.find(casts[0]), std::string::npos) << shown;
      const Result listed = runZelmo({"--recordings", "--dir", data.string()});
      EXPECT_EQ(listed.status, 0) << listed.err;
      EXPECT_NE(listed.out.find(casts[0]), std::string::npos) << listed.out;
      const Result help = runZelmo({"--help", "--dir", data.string()});
      EXPECT_NE(help.out.find("  " + (data / c.recordedIn).string() + "/\n"), std::string::npos)
          << help.out;
    } else {
      const std::size_t line = shown.find("zelmo: the sitting could not be recorded: ");
      ASSERT_NE(line, std::string::npos) << shown;
      EXPECT_NE(shown.find(": " + c.refused, line), std::string::npos) << shown;
      EXPECT_EQ(shown.find("recorded in"), std::string::npos) << shown;
    }
    EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{});
  }
}

}  // namespace
