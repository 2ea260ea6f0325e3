// The hall's service with the stand-in verifier: the status of every kind of recording, the
// tables its games enter, the bound on verifications waiting, and a database that is down.
#include "hall/service.h"

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <set>

#include "recording/cast.h"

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
  t.clock.advance(std::chrono::hours(24));
  const nlohmann::json hall = t.service.hall(1, std::nullopt);
  EXPECT_EQ(hall["day"], "2026-12-26");
  for (const auto& table : hall["tables"]) {
    SCOPED_TRACE(table.dump());
    const std::size_t expected = table["deflectors"].get<bool>() ? 0 : table["day"].is_null() ? 4 : 0;
    EXPECT_EQ(table["entries"].size(), expected);
  }
  const nlohmann::json christmas = t.service.hall(1, "2026-12-25");
  EXPECT_EQ(christmas["tables"][0]["entries"][0]["initials"], "AA");
  EXPECT_EQ(christmas["latest"].size(), 4u);
  EXPECT_EQ(t.service.hall(std::nullopt, std::nullopt)["tables"].size(), 20u);
}

// The entries of the hall as "INITIALS/PROGRAM" in the order they were entered.
std::string entered(hall::Storage& storage) {
  std::string list;
  const auto latest = storage.latest(100);
  for (auto e = latest.rbegin(); e != latest.rend(); ++e) {
    list += e->game.initials + "/" + e->program + " ";
  }
  return list;
}

TEST(HallService, AGameIsWhatWasPlayedAndSentAgainUnderAnyLabelIsTheEntryItIs) {
  TestHall t;
  const std::string play = "keys 0123\nwon 1 1 N 8040 ";
  const hall::Answer first = t.service.submit("FAKE 7\n" + play + "ABC\n");
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const long id = first.body["games"][0]["id"];
  const std::string watch = "/watch/" + std::to_string(first.body["recording"].get<long>());
  // What a recording says of itself, changed: each is the same game, refused with the entry
  // that it is.
  const std::string labels[] = {
      "FAKE 7\nprogram 1.3\n" + play + "ABC\n",
      "FAKE 7\nprogram 1.2 \n" + play + "ABC\n",
      "FAKE 7\nprogram 0.1-evil\n" + play + "ABC\n",
      "FAKE 7\n" + play + "QQQ\n",
      "FAKE 7\n" + play + "QQR\n",
      "FAKE 7\n" + play + "<script>alert(1)</script>\n",
      "FAKE 7\n" + play + std::string(300, 'W') + "\n",
      // A day named over a seed that is not its galaxy was not played.
      "FAKE 7 2026-12-24\n" + play + "ABC\n",
      "FAKE 7 2026-12-25\nprogram 9\n" + play + "XYZ\n",
  };
  // 3434006632 is the galaxy of 2026-12-25: played as that day's, and as a seed of its own, it
  // is one galaxy, and the same keys over it one game.
  ASSERT_EQ(t.service.submit("FAKE 3434006632 2026-12-25\n" + play + "DAY\n").status, 200);
  EXPECT_EQ(t.service.submit("FAKE 3434006632\n" + play + "SEE\n").status, 409);
  for (const std::string& body : labels) {
    SCOPED_TRACE(body);
    hall::Answer a = t.service.submit(body);
    EXPECT_EQ(a.status, 409) << a.body.dump();
    EXPECT_EQ(a.body["id"], id) << a.body.dump();
    EXPECT_EQ(a.body["watch"], watch) << a.body.dump();
    EXPECT_NE(a.body.value("error", "").find("entry " + std::to_string(id)), std::string::npos)
        << a.body.dump();
    ASSERT_EQ(a.body["entries"].size(), 1u) << a.body.dump();
    EXPECT_EQ(a.body["entries"][0]["initials"], "ABC");
  }
  // Anything that plays otherwise is another game.
  const std::string plays[] = {
      "FAKE 7\nkeys 0124\nwon 1 1 N 8040 ABC\n",
      "FAKE 7\nrules 2\n" + play + "ABC\n",
      "FAKE 8\n" + play + "ABC\n",
  };
  for (const std::string& body : plays) {
    SCOPED_TRACE(body);
    EXPECT_EQ(t.service.submit(body).status, 200);
  }
  // The program kept is the one that verified the games, whatever the recordings said.
  const std::string ours = recording::programVersion();
  EXPECT_EQ(entered(*t.storage), "ABC/" + ours + " DAY/" + ours + " ABC/" + ours + " ABC/" +
                                     ours + " ABC/" + ours + " ");
}

TEST(HallService, AGameOfASittingIsTheKeysUpToItsEndAndARecordingAgainNamesAllItsGames) {
  TestHall t;
  const std::string one = "FAKE 9\nkeys 12\nwon 1 1 N 100 AB\n";
  const std::string two = one + "keys 34\nwon 2 1 N 200 AB\n";
  ASSERT_EQ(t.service.submit(one).status, 200);
  // The longer recording of the sitting brings its first game again: only the second enters.
  const hall::Answer longer = t.service.submit(two);
  ASSERT_EQ(longer.status, 200) << longer.body.dump();
  ASSERT_EQ(longer.body["games"].size(), 1u);
  EXPECT_EQ(longer.body["games"][0]["game"], 2);
  // A sitting whose first game was played otherwise has a second game of its own, though the
  // keys of that game alone are the same.
  EXPECT_EQ(t.service.submit("FAKE 9\nkeys 13\nwon 1 1 N 100 AB\nkeys 34\nwon 2 1 N 200 AB\n")
                .status,
            200);
  hall::Answer again = t.service.submit(two + "program 1.3\n");
  EXPECT_EQ(again.status, 409);
  ASSERT_EQ(again.body["entries"].size(), 2u) << again.body.dump();
  EXPECT_EQ(again.body["entries"][0]["game"], 1);
  EXPECT_EQ(again.body["entries"][1]["game"], 2);
  EXPECT_NE(again.body.value("error", "").find("entries "), std::string::npos) << again.body.dump();
  // The same bytes again: its games, as they are in the hall.
  hall::Answer same = t.service.submit(two);
  EXPECT_EQ(same.status, 409);
  EXPECT_EQ(same.body["entries"], again.body["entries"]);
}

TEST(HallService, KeepsTheInitialsAsTheScoreFileDoesThreeCharactersAtMost) {
  TestHall t;
  const struct {
    std::string typed;
    std::string kept;
  } cases[] = {
      {std::string(300, 'W'), "WWW"},
      {"<script>", "<sc"},
      {"AB", "AB"},
      {"ABC", "ABC"},
      {"\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f", "\xc3\x84\xc3\x96\xc3\x9c"},  // ÄÖÜß
      {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7",
       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},  // 日本語で
      {"A\xf0\x9f\x98\x80" "B\xf0\x9f\x98\x80", "A\xf0\x9f\x98\x80" "B"},  // A😀B😀
  };
  std::uint32_t seed = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed.substr(0, 20));
    const hall::Answer a =
        t.service.submit("FAKE " + std::to_string(++seed) + "\nwon 1 1 N 100 " + c.typed + "\n");
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["games"][0]["initials"], c.kept);
    EXPECT_EQ(t.storage->latest(1).at(0).game.initials, c.kept);
  }
}

// Verdicts that differ in one field of what was played, each pair alike to a key that ran the
// fields together without their lengths.
TEST(HallService, NoTwoDifferentPlaysHaveOneKey) {
  struct Play {
    int rules;
    std::uint32_t seed;
    std::optional<std::string> daily;
    std::string keys;
    std::size_t end;
  };
  const std::uint32_t christmas = 3434006632u;  // the galaxy of 2026-12-25
  const Play plays[] = {
      {1, 23, std::nullopt, "", 0},
      {12, 3, std::nullopt, "", 0},
      {1, 2, std::nullopt, "\x01" "3", 2},
      {1, 23, std::nullopt, "\x01" "3", 2},
      {1, 23, std::nullopt, "\x01" "3\x01" "4", 4},
      {1, 23, std::nullopt, "\x02" "34", 3},
      {1, christmas, std::nullopt, "\x01" "3", 2},
      {1, christmas, std::nullopt, "", 0},
  };
  auto keyOf = [](const Play& p) {
    recording::Verdict v;
    v.rules = p.rules;
    v.seed = p.seed;
    v.daily = p.daily;
    v.keys = p.keys + "\x01" "9";  // keys after the game's end are no part of it
    recording::GameOutcome g;
    g.keysEnd = p.end;
    return hall::gameKey(v, g);
  };
  std::set<std::string> keys;
  for (const Play& p : plays) keys.insert(keyOf(p));
  EXPECT_EQ(keys.size(), std::size(plays));
  // The labels are no part of it.
  recording::Verdict labelled;
  labelled.rules = 1;
  labelled.seed = 23;
  labelled.keys = "\x01" "3\x01" "9";
  labelled.program = "0.1-evil";
  labelled.daily = "2026-12-24";
  recording::GameOutcome g;
  g.keysEnd = 2;
  g.initials = "QQQ";
  g.rating = 9999;
  EXPECT_EQ(hall::gameKey(labelled, g), keyOf(plays[3]));
  // A day's galaxy is its seed's, started as the day's or by the seed.
  EXPECT_EQ(keyOf({1, christmas, "2026-12-25", "\x01" "3", 2}), keyOf(plays[6]));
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
  hall::Added add(const hall::Submission&) override { throw hall::StorageUnavailable("down"); }
  long place(const hall::TableKey&, const hall::Entry&) override { return 0; }
  std::vector<hall::Entry> table(const hall::TableKey&, int) override { return {}; }
  std::vector<hall::Entry> latest(int) override { return {}; }
  std::optional<std::string> recording(long) override { return std::nullopt; }
  std::optional<std::uint32_t> recordingSeed(long) override { return std::nullopt; }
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
