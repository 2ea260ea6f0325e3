// The command line: help with the places of the files, the score tables, version, a wrong
// option, and starting without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/pane.h"

namespace {

using e2e::runZelmo;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

// A start in an empty directory of a player whose environment names only a home.
e2e::RunIn emptyStart(const e2e::ScratchDir& scratch) {
  std::filesystem::create_directory(scratch.path / "empty");
  return {scratch.path / "empty",
          {"HOME=" + (scratch.path / "home").string(), "XDG_DATA_HOME", "ZELMO_DIR",
           "XDG_DATA_DIRS=" + (scratch.path / "system").string()},
          ""};
}

TEST(CommandLine, HelpTellsWhatTheGameIsHowToPlayAndWhereItsFilesAre) {
  const e2e::ScratchDir scratch;
  const e2e::RunIn where = emptyStart(scratch);
  const e2e::Result r = runZelmo({"--help"}, "/dev/null", where);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty());
  for (const char* text : {"Usage: zelmo", "Farstrider", "Gorvath", "80 x 24", "self-destruct",
                           "photon torpedo", "Ctrl-C", "Ctrl-Z", "--scores[=LEVEL]", "--dir PATH",
                           "ZELMO_DIR", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
  }
  // The files of this start: the scores in the data home, no instructions anywhere.
  const std::string scores = (scratch.path / "home/.local/share/zelmo/ZELMO.DAT").string();
  EXPECT_NE(r.out.find("  " + scores + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no ZELMO.HLP"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "home")) << "--help made the directory";

  // Instructions installed in a system data directory are found there.
  std::filesystem::create_directories(scratch.path / "system" / "zelmo");
  std::filesystem::copy_file(e2e::sourceDir() / "ZELMO.HLP",
                             scratch.path / "system" / "zelmo" / "ZELMO.HLP");
  const e2e::Result found = runZelmo({"--help"}, "/dev/null", where);
  EXPECT_NE(found.out.find("  " + (scratch.path / "system/zelmo/ZELMO.HLP").string() + "\n"),
            std::string::npos)
      << found.out;
}

// The tables print without a terminal, from the data directory the game would use, which the
// listing never makes.
TEST(CommandLine, ScoresPrintTheTablesOfTheDataDirectory) {
  const e2e::ScratchDir scratch;
  const e2e::RunIn where = emptyStart(scratch);
  const e2e::Result empty = runZelmo({"--scores"}, "/dev/null", where);
  EXPECT_EQ(empty.status, 0);
  EXPECT_TRUE(empty.err.empty()) << empty.err;
  EXPECT_EQ(empty.out, "No game has been scored yet.\n");
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "home"));

  // An old game directory: the scores of the directory the game starts in.
  std::string file(600, '\0');
  file.replace(400 + 190, 10, std::string("ABC\0\0 4474", 10));
  std::ofstream(where.dir / "ZELMO.DAT", std::ios::binary) << file;
  const e2e::Result level2 = runZelmo({"--scores=2"}, "/dev/null", where);
  EXPECT_EQ(level2.status, 0);
  EXPECT_EQ(count(level2.out, "TOP 10 SCORES FOR LEVEL 2"), 2);
  EXPECT_EQ(count(level2.out, "TOP 10 SCORES FOR LEVEL"), 2);
  EXPECT_NE(level2.out.find("                    ABC   4474     -\n"), std::string::npos)
      << level2.out;
  // --dir elsewhere: none there.
  const e2e::Result elsewhere =
      runZelmo({"--scores", "2", "--dir", (scratch.path / "other").string()}, "/dev/null", where);
  EXPECT_EQ(elsewhere.status, 2);
  const e2e::Result other =
      runZelmo({"--dir", (scratch.path / "other").string(), "--scores=2"}, "/dev/null", where);
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out.find("ABC"), std::string::npos);
}

TEST(CommandLine, VersionIsOneLine) {
  const e2e::Result r = runZelmo({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zelmo 1.2\n");
}

TEST(CommandLine, AWrongArgumentIsOneLineAndStatus2) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--colour"}, "--colour"},    {{"-x"}, "-x"},
      {{"level3"}, "level3"},        {{"--scores=9"}, "'9'"},
      {{"--seed", "x"}, "'x'"},      {{"--dir"}, "--dir"},
      {{"--help=1"}, "--help"},
  };
  for (const auto& [args, named] : cases) {
    const e2e::Result r = runZelmo(args);
    EXPECT_EQ(r.status, 2) << named;
    EXPECT_TRUE(r.out.empty()) << named;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
  }
}

TEST(CommandLine, ASeedIsAWholeNumberFrom0To4294967295) {
  const std::vector<std::string> bad[] = {{"--seed"},         {"--seed", ""},
                                          {"--seed", "-1"},   {"--seed", "4294967296"},
                                          {"--seed", "12x"},  {"--seed", "0x10"},
                                          {"--seed", " 7"},   {"--seed", "99999999999"}};
  for (const std::vector<std::string>& args : bad) {
    const e2e::Result r = runZelmo(args);
    const std::string shown = args.size() > 1 ? "'" + args[1] + "'" : "nothing";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("--seed"), std::string::npos) << r.err;
  }
  // Good seeds pass the command line and meet the missing terminal, with --new or without.
  for (const char* seed : {"0", "7", "4294967295"}) {
    const e2e::Result r = runZelmo({"--new", "--seed", seed});
    EXPECT_EQ(r.status, 1) << seed;
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, WithoutATerminalItSaysSoInOneLine) {
  // Neither side a terminal, then only the output redirected (a terminal on the input).
  const e2e::Result none = runZelmo({}, "/dev/null");
  EXPECT_NE(none.status, 0);
  EXPECT_EQ(lines(none.err), 1) << none.err;
  EXPECT_NE(none.err.find("terminal"), std::string::npos) << none.err;

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const e2e::Result outputRedirected = runZelmo({}, ptsname(master));
  close(master);
  EXPECT_NE(outputRedirected.status, 0);
  EXPECT_EQ(lines(outputRedirected.err), 1) << outputRedirected.err;
  EXPECT_TRUE(outputRedirected.out.empty());
}

}  // namespace
