// The hall with the game's own verifier: a genuine recording of a won game is entered, the same
// recording with one key changed is refused with the replay's reason, and every bad recording
// of the recordings' own tests is refused with its status, nothing kept, the hall still
// answering. These need the recordings' verifier (recording::verify); until it is in the tree
// they say so and stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "recording/verify.h"
#include "tests/hall/hall_support.h"

namespace {

// The recordings these tests replay: won.cast, a sitting with a won game; bad-*.cast, the
// recordings that are not genuine.
const std::filesystem::path kRecordings = std::filesystem::path(ZELMO_SOURCE_DIR) / "tests/hall/recordings";

bool verifierBuilt() { return recording::verify("").reason != "not built yet"; }

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

hall::Verifier realVerifier() {
  return [](std::string_view body, const recording::VerifyLimits& limits) {
    return recording::verify(body, limits);
  };
}

TEST(HallRealVerifier, AWonRecordingIsEnteredAndWithOneKeyChangedIsRefusedWith422) {
  if (!verifierBuilt()) GTEST_SKIP() << "needs the recordings' verifier (recording::verify)";
  const std::string won = contents(kRecordings / "won.cast");
  ASSERT_FALSE(won.empty()) << "no " << (kRecordings / "won.cast");
  hall_testing::TestHall t({}, realVerifier());
  // A key of its own: the first key event's first character, changed.
  std::string changed = won;
  const auto key = changed.find(", \"i\", \"");
  ASSERT_NE(key, std::string::npos);
  char& c = changed[key + 8];
  c = c == '1' ? '2' : '1';
  const hall::Answer refused = t.service.submit(changed);
  EXPECT_EQ(refused.status, 422) << refused.body.dump();
  EXPECT_FALSE(refused.body.value("error", "").empty());

  const hall::Answer entered = t.service.submit(won);
  ASSERT_EQ(entered.status, 200) << entered.body.dump();
  ASSERT_FALSE(entered.body["games"].empty());
  EXPECT_EQ(t.service.submit(won).status, 409);
}

TEST(HallRealVerifier, EveryBadRecordingIsRefusedWithItsStatusAndNothingKept) {
  if (!verifierBuilt()) GTEST_SKIP() << "needs the recordings' verifier (recording::verify)";
  hall_testing::TestHall t({}, realVerifier());
  int tried = 0;
  for (const auto& item : std::filesystem::directory_iterator(kRecordings)) {
    const std::string name = item.path().filename().string();
    if (!name.starts_with("bad-")) continue;
    SCOPED_TRACE(name);
    ++tried;
    const hall::Answer a = t.service.submit(contents(item.path()));
    EXPECT_TRUE(a.status == 400 || a.status == 422 || a.status == 413) << a.status;
  }
  EXPECT_GT(tried, 0);
  EXPECT_TRUE(t.storage->latest(10).empty());
}

}  // namespace
