// The command line: help, version, a wrong option, and starting without a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "tests/e2e/pane.h"

namespace {

using e2e::runZelmo;

int lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

TEST(CommandLine, HelpTellsWhatTheGameIsHowToPlayAndItsFiles) {
  const e2e::Result r = runZelmo({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.err.empty());
  for (const char* text : {"Usage: zelmo", "Farstrider", "Gorvath", "80 x 24", "self-destruct",
                           "photon torpedo", "Ctrl-C", "Ctrl-Z", "ZELMO.HLP", "ZELMO.DAT"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  std::size_t start = 0;
  for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
  }
}

TEST(CommandLine, VersionIsOneLine) {
  const e2e::Result r = runZelmo({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zelmo 1.2\n");
}

TEST(CommandLine, AWrongArgumentIsOneLineAndStatus2) {
  for (const char* arg : {"--colour", "-x", "level3"}) {
    const e2e::Result r = runZelmo({arg});
    EXPECT_EQ(r.status, 2) << arg;
    EXPECT_TRUE(r.out.empty()) << arg;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(arg), std::string::npos) << r.err;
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
