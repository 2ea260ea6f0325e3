// The game as installed: started from an empty directory it shows the instructions installed
// beside it, and keeps the one score table of the player in the data home.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

TEST(InstalledGame, FromAnEmptyDirectoryShowsTheInstructionsAndKeepsOneScoreTable) {
  if (!Pane::available()) GTEST_SKIP() << "tmux is not installed; end-to-end tests skipped";
  const ScratchDir scratch;
  const fs::path prefix = scratch.path / "prefix";
  const Result installed = runShell("cmake --install '" + std::string(ZELMO_BUILD_DIR) +
                                    "' --prefix '" + prefix.string() + "' >/dev/null");
  ASSERT_EQ(installed.status, 0) << installed.err;

  // A table of level 0 without screens that an earlier game left in the player's data home.
  const fs::path home = scratch.path / "home";
  const fs::path data = home / ".local/share/zelmo";
  fs::create_directories(data);
  std::string record(200, '\0');
  record.replace(190, 10, std::string("ABC\0\0 4474", 10));
  std::ofstream(data / "ZELMO.DAT", std::ios::binary) << record;

  std::string firstLine;
  {
    std::ifstream in(sourceDir() / "ZELMO.HLP");
    while (std::getline(in, firstLine) && (firstLine.empty() || firstLine[0] == '.')) {
    }
  }
  ASSERT_FALSE(firstLine.empty());

  Start start;
  start.program = (prefix / "bin" / "zelmo").string();
  start.env = {"HOME=" + home.string(), "XDG_DATA_HOME="};
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  pane.type("y");
  ASSERT_TRUE(pane.waitForText(" " + firstLine)) << pane.capture().text();

  bool tableShown = false;
  const auto status = playToEnd(pane, 60s, [&](const Capture& c) {
    if (c.contains("TOP 10 SCORES FOR LEVEL 0") && c.contains("ABC   4474     -")) {
      tableShown = true;
    }
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(tableShown) << "the top-ten page did not show the player's table";
  EXPECT_FALSE(fs::exists(pane.dir() / "ZELMO.DAT"));
  EXPECT_EQ(fs::file_size(data / "ZELMO.DAT"), 200u);

  // The listing of the installed program reads the same table, from anywhere.
  const Result listed = runZelmo({"--scores=0"}, "/dev/null",
                                 {scratch.path, {"HOME=" + home.string(), "XDG_DATA_HOME"},
                                  start.program});
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("ABC   4474"), std::string::npos) << listed.out;
}

}  // namespace
