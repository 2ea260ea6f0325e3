// The hall's service with the stand-in verifier: the status of every kind of recording, the
// tables its games enter, the bound on verifications waiting, and a database that is down.
#include "hall/service.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>

#include "tests/hall/hall_support.h"

namespace {

using hall_testing::TestHall;

TEST(HallService, AnswersEachKindOfRecordingWithItsStatus) {
  TestHall t;
  hall::ServiceLimits small;
  // The body below has 7 + 100 = 107 bytes, over this limit of 64. A second hall is used so that
  // the cases after it run with the default limits.
  small.maxBody = 64;
  TestHall tight(small);
  EXPECT_EQ(tight.service.submit("FAKE 1\n" + std::string(100, ' ')).status, 413);

  const struct {
    const char* body;
    int status;
    const char* error;
  } cases[] = {
      {"", 400, "not a recording: no header"},
      {"{\"version\": 2}\n", 400, "not a recording: no header"},
      {"FAKE 7\nwon 1 1 N 8040 AB\nrubbish\n", 400, "not a recording: bad line"},
      {"FAKE 7\nwon 1 1 N 8040 AB\ndiffers at 0.5 s: the screen differs at row 3\n", 422,
       "at 0.5 s: the screen differs at row 3"},
      {"FAKE 7\nlost 1 2\n", 200, nullptr},
      {"FAKE 7\n", 200, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const hall::Answer a = t.service.submit(c.body);
    EXPECT_EQ(a.status, c.status) << a.body.dump();
    // A missing "error" reads as the empty string, which is also what a null `error` in the table
    // stands for.
    EXPECT_EQ(a.body.value("error", ""), c.error ? c.error : "");
    EXPECT_EQ(a.body.contains("games"), c.status == 200);
  }
  // Two of the refused bodies held a won game before the line that spoiled them, and it was not
  // kept; lost games are not entered either.
  EXPECT_TRUE(t.storage->latest(10).empty());

  // The lost game is left out of the answer, so index 0 is game 2 and index 1 is game 3. Places
  // are those after the whole recording is entered: 8040 is second because 9000 from the same
  // recording stands above it.
  const hall::Answer won = t.service.submit("FAKE 7\nlost 1 2\nwon 2 1 Y 8040 AB\nwon 3 1 Y 9000 CD\n");
  ASSERT_EQ(won.status, 200) << won.body.dump();
  ASSERT_EQ(won.body["games"].size(), 2u);
  EXPECT_EQ(won.body["games"][0]["initials"], "AB");
  EXPECT_EQ(won.body["games"][0]["allTime"], 2);
  EXPECT_EQ(won.body["games"][1]["allTime"], 1);
  // The header names no day, so the game has no place in today's table.
  EXPECT_TRUE(won.body["games"][1]["today"].is_null());
  EXPECT_EQ(won.body["watch"], "/watch/" + std::to_string(won.body["recording"].get<long>()));

  const hall::Answer again = t.service.submit("FAKE 7\nlost 1 2\nwon 2 1 Y 8040 AB\nwon 3 1 Y 9000 CD\n");
  EXPECT_EQ(again.status, 409);
  // The repeated recording adds nothing: still the two won games.
  EXPECT_EQ(t.storage->latest(10).size(), 2u);
}

TEST(HallService, OnlyTodaysGalaxyPlayedTodayEntersTodaysTable) {
  TestHall t;
  // 3434006632 is the seed of 2026-12-25's galaxy.
  const hall::Answer today = t.service.submit("FAKE 3434006632 2026-12-25\nwon 1 1 N 5000 AA\n");
  const hall::Answer earlier = t.service.submit("FAKE 2 2026-12-24\nwon 1 1 N 6000 BB\n");
  // Its answer gives the place at the time of entry: 7000 beats 5000 and 6000, and the 9000 below
  // comes later, so it is first.
  const hall::Answer free = t.service.submit("FAKE 3\nwon 1 1 N 7000 CC\n");
  // A header that names today over another galaxy's seed claims a table it did not play.
  const hall::Answer claimed = t.service.submit("FAKE 4 2026-12-25\nwon 1 1 N 9000 DD\n");
  EXPECT_TRUE(claimed.body["games"][0]["today"].is_null()) << claimed.body.dump();
  EXPECT_TRUE(claimed.body["games"][0]["day"].is_null()) << claimed.body.dump();
  EXPECT_EQ(today.body["games"][0]["today"], 1);
  EXPECT_EQ(today.body["games"][0]["day"], "2026-12-25");
  EXPECT_TRUE(earlier.body["games"][0]["today"].is_null());
  EXPECT_TRUE(earlier.body["games"][0]["day"].is_null());
  EXPECT_TRUE(free.body["games"][0]["today"].is_null());
  EXPECT_EQ(free.body["games"][0]["allTime"], 1);

  // The next day's hall has yesterday's games in its all-time tables only.
  t.now += std::chrono::hours(24);
  const nlohmann::json hall = t.service.hall(1, std::nullopt);
  EXPECT_EQ(hall["day"], "2026-12-26");
  for (const auto& table : hall["tables"]) {
    SCOPED_TRACE(table.dump());
    // All four games were won with N, so tables with deflectors are empty; of the others, the
    // all-time one holds all 4 and the new day's none.
    const std::size_t expected = table["deflectors"].get<bool>() ? 0 : table["day"].is_null() ? 4 : 0;
    EXPECT_EQ(table["entries"].size(), expected);
  }
  const nlohmann::json christmas = t.service.hall(1, "2026-12-25");
  EXPECT_EQ(christmas["tables"][0]["entries"][0]["initials"], "AA");
  EXPECT_EQ(christmas["latest"].size(), 4u);
  // Without a level, all five levels come with four tables each.
  EXPECT_EQ(t.service.hall(std::nullopt, std::nullopt)["tables"].size(), 20u);
}

TEST(HallService, MoreWaitingThanItTakesAreToldToComeBack) {
  hall::ServiceLimits limits;
  limits.verifying = 1;
  limits.waiting = 1;
  limits.retryAfter = 3;
  std::latch release(1);
  std::latch started(1);
  // A body containing "hold" stops in the verifier until the test releases it. Only the first body
  // does, which matters because `started` may be counted down just once.
  TestHall t(limits, [&](std::string_view body, const recording::VerifyLimits& l) {
    if (body.find("hold") != std::string_view::npos) {
      started.count_down();
      release.wait();
    }
    return hall_testing::fakeVerify(body.substr(0, body.find("hold")), l);
  });
  auto first = std::async(std::launch::async, [&] { return t.service.submit("FAKE 1\nwon 1 1 N 1 A\nhold"); });
  // The first recording must hold the only verifying place before the second is sent, or the two
  // could change roles.
  started.wait();
  auto second = std::async(std::launch::async, [&] { return t.service.submit("FAKE 2\nwon 1 1 N 2 B\n"); });
  // The second waits its turn (given a moment to start waiting); a third finds the queue full.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const hall::Answer third = t.service.submit("FAKE 3\nwon 1 1 N 3 C\n");
  // These checks must not return early: the futures wait for their tasks when destroyed, and the
  // first would never end without the release below.
  EXPECT_EQ(third.status, 503);
  EXPECT_EQ(third.retryAfter, 3);
  release.count_down();
  EXPECT_EQ(first.get().status, 200);
  EXPECT_EQ(second.get().status, 200);
  // Both places are free again once the held recording and the waiting one are done.
  EXPECT_EQ(t.service.submit("FAKE 4\nwon 1 1 N 4 D\n").status, 200);
}

// A storage whose database is down.
struct DownStorage : hall::Storage {
  void migrate() override {}
  int schemaVersion() override { return 0; }
  // Entering a game is the call that fails; the other methods answer as an empty database would.
  hall::Added add(const hall::Submission&) override { throw hall::StorageUnavailable("down"); }
  long place(const hall::TableKey&, const hall::Entry&) override { return 0; }
  std::vector<hall::Entry> table(const hall::TableKey&, int) override { return {}; }
  std::vector<hall::Entry> latest(int) override { return {}; }
  std::optional<std::string> recording(long) override { return std::nullopt; }
};

TEST(HallService, ADatabaseThatIsDownIsAnsweredWithComeBackLater) {
  DownStorage down;
  // The default limits apply, hence the 2 seconds expected below.
  hall::Service service(down, hall_testing::fakeVerify, {}, hall_testing::christmasMorning);
  const hall::Answer a = service.submit("FAKE 1\nwon 1 1 N 5 A\n");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.retryAfter, 2);
  // A recording that is refused is refused without the database.
  EXPECT_EQ(service.submit("nothing").status, 400);
}

}  // namespace
