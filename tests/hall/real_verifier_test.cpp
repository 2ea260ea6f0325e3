// The hall with the game's own verifier: a genuine recording of a won game, made here by the
// game's recorder, is entered, the same recording with one key changed is refused with the
// replay's reason, and every bad recording of the recordings' own list is refused with its
// status, nothing kept, the hall still answering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording/verify.h"
#include "tests/hall/hall_support.h"
#include "tests/hall/won_recordings.h"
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
