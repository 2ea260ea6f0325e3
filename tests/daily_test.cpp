// The daily galaxy: the seed of each day, the days as text, the options that choose them, the
// line that opens each game of a daily sitting; and the offer of a won game to a hall of fame.
#include "driver/daily.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bridge/dialogue.h"
#include "cli/options.h"
#include "recovery/trap.h"
#include "scores/endings.h"
#include "tests/fixture.h"
#include "tests/score_support.h"

namespace {

using namespace std::chrono_literals;
using driver::dailySeed;
using driver::parseDay;

// For dates known to be valid: the result of parseDay is used without a check, so a refused text
// must not be passed here.
driver::Day day(const char* text) { return *parseDay(text); }

TEST(DailyGalaxy, EachDayHasItsFixedSeed) {
  // Worked out apart from the game's code: days since 1970-01-01 through the documented mix.
  const struct {
    const char* day;
    // The day count is checked apart from the seed, so a calendar error can be told from an error
    // in the mix. For example, 2000-01-01 is day 10957, and 31 + 29 days later 2000-03-01 is day
    // 11017.
    long number;
    std::uint32_t seed;
  } cases[] = {
      {"1970-01-01", 0, 0u},
      {"2000-03-01", 11017, 2282345208u},
      {"2024-02-29", 19782, 4105899851u},
      {"2026-12-25", 20812, 3434006632u},
      {"2106-02-07", 49710, 4181467359u},
      {"2199-12-31", 84005, 4257577071u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    const driver::Day d = day(c.day);
    EXPECT_EQ(d.time_since_epoch().count(), c.number);
    EXPECT_EQ(dailySeed(d), c.seed);
    // Writing the day out again must give the text it was read from.
    EXPECT_EQ(driver::dayText(d), c.day);
  }
  EXPECT_NE(dailySeed(day("2026-12-25")), dailySeed(day("2026-12-26")));
}

TEST(DailyGalaxy, ADayIsARealDateWrittenYYYYMMDD) {
  // Near misses of the format: missing zeros, other separators, blanks, a sign, a digit outside
  // ASCII. Others have the right shape but name no real day, such as February 29 in 2026 or in
  // 2100, which is divisible by 100 but not by 400. 1969-12-31 lies before the first day counted.
  for (const char* bad : {"", "2026-12-5", "2026-1-05", "26-12-25", "2026/12/25", "2026-13-01",
                          "2026-00-10", "2026-12-00", "2026-02-29", "2100-02-29", "2026-04-31",
                          "1969-12-31", "+026-12-25", "2026-12-25 ", " 2026-12-25", "２026-12-25",
                          "2026-12-2x", "20261225"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parseDay(bad));
  }
  // 2000 is divisible by 400, so it is a leap year, unlike 2100 above.
  EXPECT_TRUE(parseDay("2000-02-29"));
  EXPECT_TRUE(parseDay("2024-02-29"));
  EXPECT_TRUE(parseDay("9999-12-31"));
}

TEST(DailyGalaxy, TodayIsTheUtcDay) {
  const auto midnight = std::chrono::sys_days(day("2026-12-25"));
  EXPECT_EQ(driver::dayText(driver::utcDay(midnight)), "2026-12-25");
  // A day runs from midnight up to, but not including, the next midnight: its last second still
  // belongs to it, and the second before it to the day before.
  EXPECT_EQ(driver::dayText(driver::utcDay(midnight + 24h - 1s)), "2026-12-25");
  EXPECT_EQ(driver::dayText(driver::utcDay(midnight - 1s)), "2026-12-24");
  EXPECT_EQ(driver::galaxyLine(day("2026-12-25")), "The galaxy of 2026-12-25.");
}

TEST(DailyGalaxy, TheOptionsChooseTodayOrAnEarlierDayAndAHall) {
  // The time is handed in, so the result does not depend on the date of the test run.
  const auto now = std::chrono::sys_days(day("2026-12-25")) + 23h;
  // The 77 expected here is the seed handed to sittingStart, used when no option chooses a galaxy.
  // A daily galaxy takes its seed from its day, and then, as with --new, no saved game is offered.
  struct Case {
    std::vector<std::string_view> args;
    std::uint32_t seed;
    std::optional<std::string> daily;
    bool offerSaved;
  } cases[] = {
      {{}, 77u, std::nullopt, true},
      {{"--seed=5"}, 5u, std::nullopt, true},
      {{"--daily"}, dailySeed(day("2026-12-25")), "2026-12-25", false},
      {{"--daily=2024-02-29"}, dailySeed(day("2024-02-29")), "2024-02-29", false},
      // The last spelling counts.
      {{"--daily=2024-02-29", "--daily"}, dailySeed(day("2026-12-25")), "2026-12-25", false},
      {{"--new"}, 77u, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() ? std::string(c.args[0]) : "none");
    const cli::ParsedOptions parsed = cli::parseOptions(c.args);
    ASSERT_EQ(parsed.error, "");
    const cli::SittingStart start = cli::sittingStart(parsed.options, now, 77u);
    EXPECT_EQ(start.seed, c.seed);
    // Comparing optionals checks both whether there is a day and, if so, its text.
    EXPECT_EQ(start.daily ? std::optional(driver::dayText(*start.daily)) : std::nullopt, c.daily);
    EXPECT_EQ(start.offerSaved, c.offerSaved);
  }

  // A value may follow its option as a separate argument or after an equals sign; this call uses
  // both spellings.
  const cli::ParsedOptions sent = cli::parseOptions({"--submit", "game.cast", "--hall=http://h:9"});
  EXPECT_EQ(sent.error, "");
  EXPECT_EQ(sent.options.action, cli::Action::kSubmit);
  EXPECT_EQ(sent.options.submit, "game.cast");
  EXPECT_EQ(sent.options.hall, "http://h:9");
  // Help wins even though the option before it asks for another action.
  EXPECT_EQ(cli::parseOptions({"--submit=a", "--help"}).options.action, cli::Action::kHelp);

  // The messages are fragments to be found within the error, so "bad day ''" need not be the whole
  // text. A missing value and an empty one are told apart: "--hall" needs a value, "--hall=" an
  // address.
  const std::pair<std::vector<std::string_view>, std::string> refused[] = {
      {{"--daily=2026-02-30"}, "bad day '2026-02-30' for --daily (YYYY-MM-DD)"},
      {{"--daily="}, "bad day ''"},
      {{"--daily", "--seed=4"}, "options '--daily' and '--seed' both choose the galaxy"},
      {{"--hall"}, "option '--hall' needs a value"},
      {{"--hall="}, "option '--hall' needs an address"},
      {{"--submit="}, "option '--submit' needs a file"},
  };
  for (const auto& [args, message] : refused) {
    SCOPED_TRACE(message);
    EXPECT_NE(cli::parseOptions(args).error.find(message), std::string::npos)
        << cli::parseOptions(args).error;
  }
}

TEST(DailyGalaxy, EveryGameOfADailySittingOpensWithItsDay) {
  testing_support::TestGame t;
  model::fillStartUpTables(t.g.s);
  t.g.opening = driver::galaxyLine(day("2026-12-25"));
  t.con.colorNormal();
  t.con.clearScreen();
  // The keys answer the three questions: no instructions, no screens, level 1.
  t.term.type("nn1");
  bridge::askOptions(t.g);
  EXPECT_EQ(t.row(2).substr(0, 27), " The galaxy of 2026-12-25. ");
  // The opening line has taken row 2, where the first question stands in a game without one, and
  // pushed the question down to row 4.
  EXPECT_EQ(t.row(4).substr(0, 48), " Do you wish to receive instructions (Y or N) n ");
}

// A hall that notes what it was asked.
struct FakeHall : model::HallSender {
  std::string host() const override { return "hall.example.org"; }
  std::string send() override {
    // Counting the calls lets the test tell that a refused offer sends nothing and an accepted one
    // sends once.
    ++sent;
    return "In the hall of fame: 3rd of today's level 1.";
  }
  int sent = 0;
};

TEST(DailyGalaxy, AWonGameIsOfferedToTheHallAndTheOutcomeShownInOneLineThenTheWonPageComesBack) {
  for (const char* answer : {"Y", "y", "N", "x"}) {
    SCOPED_TRACE(answer);
    testing_support::TestGame t;
    FakeHall hall;
    t.g.hall = &hall;
    testing_support::wonGame(t.g.s, 1, false, 201, 25);
    // The initials and Enter are used up by endWon; the last key is left for the hall question.
    t.term.type(std::string("AB\r") + answer);
    recovery::call(t.g, scores::endWon);
    // A copy, taken before the offer draws over the page, to compare with what is put back.
    const console::Screen wonPage = t.con.screen();
    std::string asked;
    // Set after endWon has finished, so the text gathered comes from the waits of the offer alone.
    t.term.onWait([&](const console::Screen& shown) {
      for (int r = 1; r <= 25; ++r) asked += shown.rowText(r) + "\n";
    });
    recovery::call(t.g, scores::offerToHall);
    // Just the two forms of Y accept; N and an unrelated key such as x both decline.
    const bool yes = answer[0] == 'Y' || answer[0] == 'y';
    EXPECT_EQ(hall.sent, yes ? 1 : 0);
    EXPECT_NE(asked.find(" Send this game to the hall of fame at hall.example.org (Y or N)? "),
              std::string::npos)
        << asked;
    // The outcome stays a moment on the terminal, then the won page is back as it was.
    std::string outcome;
    for (int r = 1; r <= 25; ++r) outcome += t.term.lastShown().rowText(r) + "\n";
    EXPECT_EQ(outcome.find("In the hall of fame: 3rd of today's level 1.") != std::string::npos, yes)
        << outcome;
    // The pause belongs to the outcome line, so a declined offer has none.
    EXPECT_EQ(t.term.pauses(), yes ? 1 : 0);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(t.row(r), wonPage.rowText(r)) << "row " << r;
    // The cursor must return to its old place too, not just the text of the rows.
    EXPECT_EQ(t.con.row(), wonPage.cursorRow);
    EXPECT_EQ(t.con.column(), wonPage.cursorCol);
  }
  // Without a hall nothing is asked.
  testing_support::TestGame t;
  testing_support::wonGame(t.g.s, 1, false, 201, 25);
  t.term.type("AB\r");
  recovery::call(t.g, scores::endWon);
  recovery::call(t.g, scores::offerToHall);
  // The hall was left unset. The script holds no key beyond the initials, so a question here would
  // find nothing to read.
  EXPECT_EQ(t.term.keysLeft(), 0u);
}

}  // namespace
