// The hall with the game's own verifier: a genuine recording of a won game, made here by the
// game's recorder, is entered, the same recording with one key changed is refused with the
// replay's reason, and every bad recording of the recordings' own list is refused with its
// status, nothing kept, the hall still answering.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "recording/cast.h"
#include "recording/verify.h"
#include "tests/hall/hall_support.h"
#include "tests/hall/won_recordings.h"
#include "tests/support/bot.h"
#include "tests/support/recording_lines.h"

namespace {

const hall_testing::WonRecording& won() {
  static const hall_testing::WonRecording recording = hall_testing::wonRecording();
  return recording;
}

hall::Verifier realVerifier() {
  return [](std::string_view body, const recording::VerifyLimits& limits) {
    return recording::verify(body, limits);
  };
}

TEST(HallRealVerifier, AWonRecordingIsEnteredAndWithOneKeyChangedIsRefusedWith422) {
  const std::string& text = won().text;
  ASSERT_FALSE(text.empty());
  hall_testing::TestHall t({}, realVerifier());
  // The tenth key from the end, a digit of a command, becomes another digit.
  const testing_support::ChangedKey changed = testing_support::withAKeyChanged(text);
  ASSERT_GT(changed.line, 2u);
  const hall::Answer refused = t.service.submit(changed.text);
  EXPECT_EQ(refused.status, 422) << refused.body.dump();
  // The game goes another way from that key on: the next screen is not the recording's.
  EXPECT_NE(refused.body.value("error", "").find("(line " + std::to_string(changed.line + 1)), std::string::npos)
      << refused.body.dump();
  EXPECT_TRUE(t.storage->latest(10).empty());

  const hall::Answer entered = t.service.submit(text);
  ASSERT_EQ(entered.status, 200) << entered.body.dump();
  ASSERT_EQ(entered.body["games"].size(), 1u) << entered.body.dump();
  EXPECT_EQ(entered.body["games"][0]["rating"], won().rating) << entered.body.dump();
  EXPECT_EQ(entered.body["games"][0]["initials"], "BOT") << entered.body.dump();
  EXPECT_EQ(t.service.submit(text).status, 409);
}

// A disk that fails the first time the step comes, with ENOSPC.
platform::FaultHook onceFull(platform::FileStep step) {
  return [step, failed = false](platform::FileStep s) mutable {
    if (s != step || failed) return 0;
    failed = true;
    return ENOSPC;
  };
}

TEST(HallRealVerifier, AWonGameOnADiskThatFailedIsEntered) {
  struct Case {
    const char* name;
    platform::FaultHook scores, saved;
    const char* answer;  // what the recording keeps of the failure
  } cases[] = {
      {"the score cannot be written", onceFull(platform::FileStep::kWrite), {},
       "\"ZELMO.DAT update: 61\""},
      // The bridge says that the game is not being kept, and at the next prompt kept again.
      {"the game in progress is not kept for a command", {}, onceFull(platform::FileStep::kWrite),
       "\"ZELMO.SAV write: 28\""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hall_testing::WonRecording won = hall_testing::wonRecording(
        "BOT", hall_testing::kWonSeed, std::move(c.scores), std::move(c.saved));
    ASSERT_NE(won.text.find(c.answer), std::string::npos);
    hall_testing::TestHall t({}, realVerifier());
    const hall::Answer entered = t.service.submit(won.text);
    ASSERT_EQ(entered.status, 200) << entered.body.dump();
    ASSERT_EQ(entered.body["games"].size(), 1u) << entered.body.dump();
    EXPECT_EQ(entered.body["games"][0]["rating"], won.rating) << entered.body.dump();
  }
}

// The header's text with one value changed: `from` (as the recorder writes it) becomes `to`.
std::string relabelled(const std::string& text, const std::string& from, const std::string& to) {
  std::string changed = text;
  const std::size_t at = changed.find(from);
  if (at == std::string::npos || at > changed.find('\n')) return "";
  return changed.replace(at, from.size(), to);
}

TEST(HallRealVerifier, AWonGameIsOneEntryWhateverItsRecordingSaysOfItself) {
  const std::string& text = won().text;
  hall_testing::TestHall t({}, realVerifier());
  const hall::Answer first = t.service.submit(text);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const nlohmann::json& game = first.body["games"][0];
  EXPECT_EQ(game["program"], recording::programVersion());
  const std::string seed = std::to_string(hall_testing::kWonSeed);
  const std::string program = std::string("\"program\":\"") + recording::programVersion() + "\"";
  // The same keys under other labels: the header's own words, and other initials typed at the
  // end (the keys of the end pages are no part of the play).
  const struct {
    const char* label;
    std::string text;
  } copies[] = {
      {"program 1.3", relabelled(text, program, "\"program\":\"1.3\"")},
      {"program '1.2 '", relabelled(text, program, "\"program\":\"1.2 \"")},
      {"program 0.1-evil", relabelled(text, program, "\"program\":\"0.1-evil\"")},
      {"another start", relabelled(text, "\"timestamp\":", "\"timestamp\":1")},
      {"another title", relabelled(text, "\"title\":\"", "\"title\":\"a copy of ")},
      {"initials QQQ", hall_testing::wonRecording("QQQ").text},
      {"initials QQR", hall_testing::wonRecording("QQR").text},
      {"initials <s>", hall_testing::wonRecording("<s>").text},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.label);
    ASSERT_FALSE(c.text.empty());
    ASSERT_NE(c.text, text);
    hall::Answer a = t.service.submit(c.text);
    EXPECT_EQ(a.status, 409) << a.body.dump();
    EXPECT_EQ(a.body["id"], game["id"]) << a.body.dump();
    EXPECT_EQ(a.body["watch"], first.body["watch"]) << a.body.dump();
  }
  // Another play is another game: the bot's win of the next seed that it wins.
  std::uint32_t other = hall_testing::kWonSeed;
  while (!testing_support::playSittingToWin(++other).won) {
    ASSERT_LT(other, hall_testing::kWonSeed + 200);
  }
  const hall::Answer another = t.service.submit(hall_testing::wonRecording("BOT", other).text);
  EXPECT_EQ(another.status, 200) << another.body.dump();
  EXPECT_EQ(t.storage->latest(10).size(), 2u);
}

TEST(HallRealVerifier, InitialsTypedLongerAreKeptAsThreeCharacters) {
  hall_testing::TestHall t({}, realVerifier());
  const hall::Answer a = t.service.submit(hall_testing::wonRecording(std::string(300, 'W')).text);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  EXPECT_EQ(a.body["games"][0]["initials"], "WWW");
  EXPECT_EQ(t.storage->latest(1).at(0).game.initials, "WWW");
}

TEST(HallRealVerifier, EveryBadRecordingIsRefusedWithItsStatusAndNothingKept) {
  const std::vector<std::string> lines = testing_support::linesOf(won().text);
  ASSERT_GT(lines.size(), 3u);
  const std::string& header = lines[0];
  const std::string events = lines[1] + lines[2];
  auto at = [](const std::string& line, const char* time) { return time + line.substr(line.find(',')); };
  std::string screenChanged = won().text;
  screenChanged.replace(screenChanged.find(",\"o\",\"") + 6, 0, "X");
  const struct Case {
    const char* name;
    std::string text;
    int status;
  } cases[] = {
      {"empty", "", 400},
      {"not JSON", "hello world\n", 400},
      {"another format", "{\"version\": 1, \"width\": 80, \"height\": 25}\n" + events, 400},
      {"another size", "{\"version\": 2, \"width\": 120, \"height\": 40}\n", 400},
      {"wrong types", header + "[\"1\", \"o\", \"x\"]\n", 400},
      {"seed out of range",
       "{\"version\":2,\"width\":80,\"height\":25,\"zelmo\":{\"program\":\"1.2\",\"seed\":4294967296,\"rules\":1}}\n",
       400},
      {"time out of range", header + "[1e300, \"o\", \"x\"]\n", 400},
      {"time backwards", header + at(lines[1], "[5.0") + at(lines[2], "[4.0"), 400},
      {"keys after the end", won().text + "[99999.0,\"i\",\"1\"]\n", 400},
      {"invalid UTF-8", header + "[0.1, \"o\", \"\xff\xfe\"]\n", 400},
      {"deep nesting", header + std::string(100000, '[') + std::string(100000, ']') + "\n", 400},
      {"a screen changed", screenChanged, 422},
      {"too large", header + "[0.1, \"o\", \"" + std::string(3 * 1024 * 1024, 'x') + "\"]\n", 413},
  };
  hall_testing::TestHall t({}, realVerifier());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hall::Answer a = t.service.submit(c.text);
    EXPECT_TRUE(a.status == 400 || a.status == 422 || a.status == 413) << a.status;
    EXPECT_EQ(a.status, c.status) << a.body.dump();
    EXPECT_FALSE(a.body.value("error", "").empty()) << a.body.dump();
  }
  EXPECT_TRUE(t.storage->latest(10).empty());
  // The hall still takes a genuine one.
  EXPECT_EQ(t.service.submit(won().text).status, 200);
}

}  // namespace
