// The rules of the score file's records, as every file channel keeps them: the disk's, whether
// it replaces the file or writes the change into it, and the replay's in memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "failure/failure.h"
#include "platform/files.h"
#include "recording/replay_files.h"
#include "tests/fixture.h"

namespace {

using namespace std::string_literals;
using testing_support::TempDir;

constexpr int kLength = 4;

struct RecordCase {
  const char* what;
  std::string file;     // the file's bytes before
  int number;           // the record changed
  std::string seen;     // the record that the change is handed
  std::string change;   // what the change returns
  std::string record;   // the record that the update returns
  std::string after;    // the file's bytes after
  int failure = 0;      // or the failure number of the read and the update
};

const std::vector<RecordCase>& recordCases() {
  static const std::vector<RecordCase> cases = {
      {"a record of the file", "AAAABBBB", 2, "BBBB", "CCCC", "CCCC", "AAAACCCC"},
      {"a short change is filled up with zero bytes", "AAAABBBB", 1, "AAAA", "X", "X\0\0\0"s,
       "X\0\0\0BBBB"s},
      {"a long change is cut to the record", "AAAABBBB", 1, "AAAA", "XXXXYY", "XXXX",
       "XXXXBBBB"},
      {"beyond the end: the file grows, records skipped over are zero bytes", "AAAA", 3,
       "\0\0\0\0"s, "CC", "CC\0\0"s, "AAAA\0\0\0\0CC\0\0"s},
      {"a record cut by the end reads as zero bytes after it", "AAAAB", 2, "B\0\0\0"s, "BC",
       "BC\0\0"s, "AAAABC\0\0"s},
      {"a change that comes to the record as it was writes nothing", "AAAAB", 2, "B\0\0\0"s,
       "B", "B\0\0\0"s, "AAAAB"},
      {"...nor beyond the end", "AAAA", 3, "\0\0\0\0"s, "", "\0\0\0\0"s, "AAAA"},
      {"record 0 is a bad record number", "AAAA", 0, "", "CCCC", "", "AAAA",
       failure::kBadRecordNumber},
      {"and so is a record below it", "AAAA", -1, "", "CCCC", "", "AAAA",
       failure::kBadRecordNumber},
  };
  return cases;
}

struct Outcome {
  std::string read;  // the record read before the change
  std::string seen;
  std::string record;
  std::string after;
  int failure = 0;
};

// Reads the record and changes it through the channel; `bytes` gives the file's bytes after.
Outcome play(const RecordCase& c, platform::FileChannel& files,
             const std::function<std::string()>& bytes) {
  Outcome out;
  files.openRecords("ZELMO.DAT", kLength);
  try {
    out.read = files.readRecord(c.number);
    out.record = files.updateRecord(c.number, [&](const std::string& now) {
      out.seen = now;
      return c.change;
    });
  } catch (const failure::Failure& f) {
    out.failure = f.number();
  }
  out.after = bytes();
  return out;
}

using Channel = std::function<Outcome(const RecordCase&)>;

std::vector<std::pair<const char*, Channel>> channels() {
  auto disk = [](bool inPlace) {
    return [inPlace](const RecordCase& c) {
      TempDir dir;
      dir.write("ZELMO.DAT", c.file);
      platform::DiskFiles files(dir.path());
      // A directory that takes no new copy: the change goes into the file itself.
      if (inPlace) {
        files.injectFaults([](platform::FileStep step) {
          return step == platform::FileStep::kCreateTemp ? EACCES : 0;
        });
      }
      return play(c, files, [&] { return dir.read("ZELMO.DAT"); });
    };
  };
  return {
      {"on the disk, replacing the file", disk(false)},
      {"on the disk, in place", disk(true)},
      {"in a replay", [](const RecordCase& c) {
         recording::ReplayFiles files(c.file, false);
         return play(c, files, [&] { return *files.scores(); });
       }},
  };
}

TEST(RecordRules, EveryChannelReadsAndChangesRecordsAlike) {
  for (const auto& [name, channel] : channels()) {
    SCOPED_TRACE(name);
    for (const RecordCase& c : recordCases()) {
      SCOPED_TRACE(c.what);
      const Outcome out = channel(c);
      EXPECT_EQ(out.failure, c.failure);
      EXPECT_EQ(out.after, c.after);
      if (c.failure != 0) continue;
      EXPECT_EQ(out.read, c.seen);
      EXPECT_EQ(out.seen, c.seen);
      EXPECT_EQ(out.record, c.record);
    }
  }
}

}  // namespace
