// The record file of the file channel: how a change reaches the disk, and what it keeps of
// the file it replaces.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "failure/failure.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::FileStep;
using testing_support::TempDir;

std::string marked(const std::string&) { return std::string(200, 'N'); }

TEST(RecordFile, AChangeIsOnTheDiskBeforeItReturns) {
  TempDir dir;
  platform::DiskFiles files(dir.path());
  std::vector<FileStep> steps;
  files.injectFaults([&](FileStep step) {
    steps.push_back(step);
    return 0;
  });
  files.openRecords("R.DAT", 200);
  steps.clear();
  EXPECT_EQ(files.updateRecord(2, marked), std::string(200, 'N'));
  EXPECT_EQ(steps, (std::vector<FileStep>{FileStep::kOpen, FileStep::kLock, FileStep::kRead,
                                          FileStep::kCreateTemp, FileStep::kCopy, FileStep::kWrite,
                                          FileStep::kSyncTemp, FileStep::kCloseTemp,
                                          FileStep::kRename, FileStep::kSyncDirectory}));
  EXPECT_EQ(dir.read("R.DAT"), std::string(200, '\0') + std::string(200, 'N'));
}

TEST(RecordFile, AChangeThatFailsOrChangesNothingLeavesTheFileAlone) {
  TempDir dir;
  dir.write("R.DAT", "old");
  platform::DiskFiles files(dir.path());
  files.openRecords("R.DAT", 200);
  struct stat before {};
  ::stat((dir.path() / "R.DAT").c_str(), &before);
  EXPECT_THROW(
      files.updateRecord(1, [](const std::string&) -> std::string { throw failure::Failure(5); }),
      failure::Failure);
  EXPECT_EQ(files.updateRecord(1, [](const std::string& now) { return now; }),
            "old" + std::string(197, '\0'));
  struct stat after {};
  ::stat((dir.path() / "R.DAT").c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(dir.read("R.DAT"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The new file takes the old one's place as the old one was: with its permissions, and where
// the name is a symbolic link, behind the link (the link stays).
TEST(RecordFile, TheNewFileTakesTheOldOnesPlaceAsItWas) {
  TempDir dir;
  fs::create_directory(dir.path() / "shared");
  dir.write("shared/R.DAT", "old");
  ::chmod((dir.path() / "shared/R.DAT").c_str(), 0640);
  fs::create_symlink("shared/R.DAT", dir.path() / "R.DAT");
  platform::DiskFiles files(dir.path());
  files.openRecords("R.DAT", 200);
  files.updateRecord(1, marked);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "R.DAT"));
  EXPECT_EQ(dir.read("shared/R.DAT"), std::string(200, 'N'));
  EXPECT_EQ(fs::status(dir.path() / "shared/R.DAT").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "shared"), fs::directory_iterator()),
            1);
}

// A record written in place is read only once the change is complete: a read waits for the
// lock that the change holds.
TEST(RecordFile, AReadWaitsWhileAChangeHoldsTheFile) {
  TempDir dir;
  dir.write("R.DAT", std::string(200, 'o'));
  platform::DiskFiles files(dir.path());
  files.openRecords("R.DAT", 200);
  const int change = ::open((dir.path() / "R.DAT").c_str(), O_RDWR);
  ASSERT_GE(change, 0);
  ASSERT_EQ(::flock(change, LOCK_EX), 0);
  std::future<std::string> read =
      std::async(std::launch::async, [&] { return files.readRecord(1); });
  EXPECT_EQ(read.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  ASSERT_EQ(::pwrite(change, std::string(200, 'N').data(), 200, 0), 200);
  ::close(change);
  EXPECT_EQ(read.get(), std::string(200, 'N'));
}

}  // namespace
