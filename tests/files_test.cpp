// The record file of the file channel and the saved game's file: how a change reaches the disk,
// and what it keeps of the file it replaces.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <system_error>
#include <vector>

#include "failure/failure.h"
#include "platform/save_file.h"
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


// The two files that the game replaces whole, each through the door the game uses: a record of
// ZELMO.DAT changed through the channel, and ZELMO.SAV written by the keeper's file. Both go
// the same steps, and a disk that fails at any of them leaves the old file, every byte of it,
// and no copy beside it; the failure names the errno (as a failure number in the channel).
// Once the new file has its name the change is made, however the directory's flush ends.
struct Replaced {
  const char* name;
  std::vector<FileStep> steps;
  std::string before;
  std::string after;
  // Makes the change with the hook; returns the failure number or errno it reported, or 0.
  std::function<int(const fs::path&, platform::FaultHook)> change;
};

std::vector<Replaced> replacedFiles() {
  const std::string record(200, 'N');
  return {
      {"ZELMO.DAT",
       {FileStep::kOpen, FileStep::kLock, FileStep::kRead, FileStep::kCreateTemp, FileStep::kCopy,
        FileStep::kWrite, FileStep::kSyncTemp, FileStep::kCloseTemp, FileStep::kRename,
        FileStep::kSyncDirectory},
       std::string(300, 'q'), std::string(200, 'q') + record,
       [=](const fs::path& dir, platform::FaultHook hook) {
         platform::DiskFiles files(dir);
         files.openRecords("ZELMO.DAT", 200);
         files.injectFaults(std::move(hook));
         try {
           files.updateRecord(2, [&](const std::string&) { return record; });
         } catch (const failure::Failure& f) {
           return f.number();
         }
         return 0;
       }},
      {"ZELMO.SAV",
       {FileStep::kCreateTemp, FileStep::kWrite, FileStep::kSyncTemp, FileStep::kCloseTemp,
        FileStep::kRename, FileStep::kSyncDirectory},
       "the game before", "the game after",
       [](const fs::path& dir, platform::FaultHook hook) {
         platform::DiskSaveFile file(dir);
         file.injectFaults(std::move(hook));
         try {
           file.write("the game after");
         } catch (const std::system_error& e) {
           return e.code().value();
         }
         return 0;
       }},
  };
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

TEST(ReplacedFile, EachFileGoesTheSameStepsAndAFailureAtAnyLeavesTheOldOne) {
  for (const Replaced& file : replacedFiles()) {
    SCOPED_TRACE(file.name);
    {
      TempDir dir;
      dir.write(file.name, file.before);
      std::vector<FileStep> steps;
      EXPECT_EQ(file.change(dir.path(),
                            [&](FileStep step) {
                              steps.push_back(step);
                              return 0;
                            }),
                0);
      EXPECT_EQ(steps, file.steps);
      EXPECT_EQ(dir.read(file.name), file.after);
    }
    for (const FileStep failing : file.steps) {
      if (failing == FileStep::kSyncDirectory) continue;
      for (const int err : {ENOSPC, EIO}) {
        SCOPED_TRACE(static_cast<int>(failing));
        SCOPED_TRACE(err);
        TempDir dir;
        dir.write(file.name, file.before);
        const int reported =
            file.change(dir.path(), [&](FileStep step) { return step == failing ? err : 0; });
        EXPECT_EQ(reported, std::string(file.name) == "ZELMO.DAT"
                                ? failure::failureFromErrno(err)
                                : err);
        EXPECT_EQ(dir.read(file.name), file.before);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{file.name});
      }
    }
    TempDir dir;
    dir.write(file.name, file.before);
    EXPECT_EQ(file.change(dir.path(),
                          [](FileStep step) { return step == FileStep::kSyncDirectory ? EIO : 0; }),
              0);
    EXPECT_EQ(dir.read(file.name), file.after);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{file.name});
  }
}

}  // namespace
