// A won game of a day's galaxy, played in the real program with --hall against a real local
// hall of fame (zelmo-hall over SQLite on a loopback port, replaying with the game's own
// verifier): after the player answers Y it is in the hall's table of its level, and its
// recording with one key changed is refused with 422.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "driver/daily.h"
#include "tests/e2e/flows.h"
#include "tests/fixture.h"
#include "tests/e2e/pane.h"
#include "tests/support/bot.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// A day whose galaxy the bot wins: a fixed day, so a fixed seed.
constexpr const char* kDay = "2026-12-09";

using testing_support::readFile;

// zelmo-hall over a SQLite file in `dir`, on a port of its own of 127.0.0.1; stopped with
// SIGTERM when it goes.
class LocalHall {
 public:
  explicit LocalHall(const fs::path& dir) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::close(out[1]);
      const std::string program = std::string(ZELMO_BUILD_DIR) + "/zelmo-hall";
      const std::string db = (dir / "hall.sqlite").string();
      if (::geteuid() == 0) {
        ::execl(program.c_str(), program.c_str(), "--db", db.c_str(), "--listen", "127.0.0.1:0",
                "--user", "nobody", static_cast<char*>(nullptr));
      } else {
        ::execl(program.c_str(), program.c_str(), "--db", db.c_str(), "--listen", "127.0.0.1:0",
                static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ::close(out[1]);
    // Its first line says where it serves.
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) said += c;
    said_ = said;
    std::smatch m;
    if (std::regex_search(said, m, std::regex("on http://127\\.0\\.0\\.1:([0-9]+)/"))) {
      port_ = std::stoi(m[1]);
    }
    // The rest of what it says is read and dropped, so that it never waits on a full pipe.
    drain_ = ::fork();
    if (drain_ == 0) {
      while (::read(out[0], &c, 1) == 1) {
      }
      ::_exit(0);
    }
    ::close(out[0]);
  }
  ~LocalHall() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (drain_ > 0) ::waitpid(drain_, nullptr, 0);
  }
  int port() const { return port_; }
  const std::string& said() const { return said_; }

 private:
  pid_t pid_ = -1;
  pid_t drain_ = -1;
  int port_ = 0;
  std::string said_;
};

TEST(HallOfFame, AWonDailyGameSentWithYIsInTheHallAndWithOneKeyChangedIsRefusedWith422) {
  if (!Pane::available()) GTEST_SKIP() << "tmux is not installed; end-to-end tests skipped";
  const std::uint32_t seed = driver::dailySeed(*driver::parseDay(kDay));
  const testing_support::BotResult won = testing_support::playSittingToWin(seed);
  ASSERT_TRUE(won.won) << won.summary;
  ASSERT_EQ(won.keys.back(), 'N');
  ScratchDir dir;
  // The hall runs as an ordinary user: its database's directory is open to it.
  const fs::path hallDir = dir.path / "hall";
  fs::create_directories(hallDir);
  ::chmod(dir.path.c_str(), 0755);
  ::chmod(hallDir.c_str(), 0777);
  LocalHall hall(hallDir);
  ASSERT_GT(hall.port(), 0) << hall.said();
  const std::string url = "http://127.0.0.1:" + std::to_string(hall.port());

  const fs::path file = dir.path / "daily.cast";
  Start start;
  start.args = {std::string("--daily=") + kDay, "--hall", url, "--record", file.string(), "--dir",
                dir.path.string()};
  Pane pane(start);
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(pane.waitForText(std::string(" The galaxy of ") + kDay + "."));
  // Every key of the won game, then Y at the hall's question, and N once the answer is shown.
  pane.type(won.keys.substr(0, won.keys.size() - 1));
  ASSERT_TRUE(pane.waitForText(" Send this game to the hall of fame at 127.0.0.1 (Y or N)? "))
      << pane.capture().text();
  pane.type("Y");
  ASSERT_TRUE(pane.waitForText(" In the hall of fame: ")) << pane.capture().text();
  pane.type("N");
  ASSERT_EQ(pane.waitForExit(20s), 0) << pane.capture().text();

  // An earlier day's galaxy enters the all-time table of its level, with its day's seed.
  httplib::Client client("127.0.0.1", hall.port());
  const auto tables = client.Get("/api/hall?level=0");
  ASSERT_TRUE(tables) << "no answer";
  ASSERT_EQ(tables->status, 200) << tables->body;
  bool found = false;
  const nlohmann::json answer = nlohmann::json::parse(tables->body);
  for (const auto& t : answer["tables"]) {
    if (!t["day"].is_null() || t["deflectors"] != false) continue;
    for (const auto& e : t["entries"]) {
      found = found || (e["initials"] == "BOT" && e["rating"] == static_cast<long>(won.rating) &&
                        e["seed"] == seed);
    }
  }
  EXPECT_TRUE(found) << tables->body;
  const auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("BOT"), std::string::npos);

  // The same recording with one key changed: refused with the replay's reason.
  std::string text = readFile(file);
  ASSERT_NE(text.find("\"daily\":\"" + std::string(kDay) + "\""), std::string::npos);
  std::size_t at = text.rfind(",\"i\",\"");
  for (int k = 0; k < 9 && at != std::string::npos; ++k) at = text.rfind(",\"i\",\"", at - 1);
  ASSERT_NE(at, std::string::npos);
  char& key = text[at + 6];
  key = key == '3' ? '4' : '3';
  const auto refused = client.Post("/api/recordings", text, "application/x-asciicast");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422) << refused->body;
  EXPECT_NE(refused->body.find("differs"), std::string::npos) << refused->body;
}

}  // namespace
