// The recording's file and where it may be made: a new recording only in a real folder of the
// player's own in the data directory, never through a link or into someone else's folder; a
// file the player named never through a link at its name and never over someone else's file;
// a resumed game's file found again by its path. Whatever is refused, nothing outside is
// written or made.
#include "platform/append_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/recordings.h"
#include "tests/fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::AppendFile;
using platform::AppendPlace;
using platform::Making;
using testing_support::TempDir;

// The user that stands for another player: as root the tests can give files to it.
constexpr uid_t kOther = 65534;

bool canGiveAway() { return ::geteuid() == 0; }

void giveAway(const fs::path& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOther, kOther), 0) << path;
}

using testing_support::readFile;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// What opening the place comes to: the file's path, or why it was refused.
std::string openedAt(const AppendPlace& place, std::int64_t keep = -1) {
  try {
    AppendFile file(place, keep);
    file.append("line\n");
    file.flush();
    return file.path().string();
  } catch (const platform::NotOwnFile& e) {
    return std::string("refused: ") + e.what();
  }
}

// A new recording in data/recordings, where something else than a real folder of the player's
// may have the name recordings: a link to a folder elsewhere (the player's or someone else's),
// to nothing, a file, someone else's folder. Only a folder of the player's own takes the file;
// otherwise the line says what has the name, and nothing is written or made outside.
TEST(AppendFile, ANewRecordingIsMadeOnlyInARealFolderOfThePlayersOwn) {
  struct Case {
    const char* name;
    bool others;  // needs a file of someone else's
    std::function<void(const fs::path& data, const fs::path& elsewhere)> plant;
    const char* refused;  // empty: made in data/recordings
  } cases[] = {
      {"nothing there yet", false, [](const fs::path&, const fs::path&) {}, ""},
      {"a folder of the player's", false,
       [](const fs::path& data, const fs::path&) { fs::create_directory(data / "recordings"); }, ""},
      {"a link to a folder of the player's", false,
       [](const fs::path& data, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, data / "recordings");
       },
       "recordings is not a folder of yours (a symbolic link)"},
      {"a link to a folder of someone else's", true,
       [](const fs::path& data, const fs::path& elsewhere) {
         ::chmod(elsewhere.c_str(), 0777);
         giveAway(elsewhere);
         fs::create_directory_symlink(elsewhere, data / "recordings");
         giveAway(data / "recordings");
       },
       "recordings is not a folder of yours (a symbolic link)"},
      {"a link to nothing", false,
       [](const fs::path& data, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere / "new", data / "recordings");
       },
       "recordings is not a folder of yours (a symbolic link)"},
      {"a file", false,
       [](const fs::path& data, const fs::path&) {
         std::ofstream(data / "recordings") << "notes\n";
       },
       "recordings is not a folder of yours (a file)"},
      {"a folder of someone else's", true,
       [](const fs::path& data, const fs::path&) {
         fs::create_directory(data / "recordings");
         ::chmod((data / "recordings").c_str(), 0777);
         giveAway(data / "recordings");
       },
       "recordings is not a folder of yours (another user's)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.others && !canGiveAway()) {
      std::cout << "skipped without root (files of someone else's): " << c.name << "\n";
      continue;
    }
    TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(data);
    fs::create_directories(elsewhere);
    c.plant(data, elsewhere);
    const std::string at =
        openedAt({data / "recordings" / "2026-12-25T21-04-11Z-seed-28.cast", Making::kNewInFolder});
    if (*c.refused == '\0') {
      EXPECT_EQ(at, (data / "recordings" / "2026-12-25T21-04-11Z-seed-28.cast").string());
      EXPECT_EQ(readFile(at), "line\n");
      struct stat st {};
      ASSERT_EQ(::lstat((data / "recordings").c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_uid, ::geteuid());
    } else {
      EXPECT_EQ(at, std::string("refused: ") + c.refused);
    }
    EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{});
  }
}

// Where the name of the new file is taken already, by anything (a recording of the same second
// and seed, a link planted to lead the writes elsewhere, a folder), the file gets the next free
// name beside it; what has the name is left as it is, and so is whatever a link leads to.
TEST(AppendFile, ANewRecordingNeverGoesOverOrThroughWhatHasItsName) {
  TempDir dir;
  const fs::path folder = dir.path() / "recordings";
  fs::create_directories(folder);
  const fs::path outside = dir.path() / "outside.txt";
  std::ofstream(outside) << "outside\n";
  std::ofstream(folder / "seed-28.cast") << "earlier\n";
  fs::create_symlink(outside, folder / "seed-28-2.cast");
  fs::create_directory(folder / "seed-28-3.cast");
  fs::create_symlink(dir.path() / "nowhere.txt", folder / "seed-28-4.cast");
  EXPECT_EQ(openedAt({folder / "seed-28.cast", Making::kNewInFolder}),
            (folder / "seed-28-5.cast").string());
  EXPECT_EQ(readFile(folder / "seed-28.cast"), "earlier\n");
  EXPECT_EQ(readFile(outside), "outside\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "nowhere.txt")));
  EXPECT_EQ(readFile(folder / "seed-28-5.cast"), "line\n");
}

// zelmo --record FILE: the player's choice of a path, made with its folders when missing and
// replaced when it is the player's file; a link at the name is never followed, whoever made it
// and wherever it leads, and a file of someone else's is never written.
TEST(AppendFile, AFileThePlayerNamedIsNeverALinkNorSomeoneElses) {
  struct Case {
    const char* name;
    bool others;
    std::function<void(const fs::path& file, const fs::path& target)> plant;
    const char* refused;  // empty: written there
  } cases[] = {
      {"nothing there, nor its folder", false, [](const fs::path&, const fs::path&) {}, ""},
      {"an earlier file of the player's", false,
       [](const fs::path& file, const fs::path&) {
         fs::create_directories(file.parent_path());
         std::ofstream(file) << "an earlier sitting\n";
       },
       ""},
      {"a link to a file of the player's", false,
       [](const fs::path& file, const fs::path& target) {
         fs::create_directories(file.parent_path());
         fs::create_symlink(target, file);
       },
       "not a plain file of yours (a symbolic link)"},
      {"a link of someone else's to a file of someone else's", true,
       [](const fs::path& file, const fs::path& target) {
         giveAway(target);
         fs::create_directories(file.parent_path());
         fs::create_symlink(target, file);
         giveAway(file);
       },
       "not a plain file of yours (a symbolic link)"},
      {"a link to nothing", false,
       [](const fs::path& file, const fs::path& target) {
         fs::create_directories(file.parent_path());
         fs::create_symlink(target.parent_path() / "new.cast", file);
       },
       "not a plain file of yours (a symbolic link)"},
      {"a file of someone else's", true,
       [](const fs::path& file, const fs::path&) {
         fs::create_directories(file.parent_path());
         std::ofstream(file) << "their notes\n";
         ::chmod(file.c_str(), 0666);
         giveAway(file);
       },
       "not a plain file of yours (another user's)"},
      {"a folder", false,
       [](const fs::path& file, const fs::path&) { fs::create_directories(file); },
       "not a plain file of yours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.others && !canGiveAway()) {
      std::cout << "skipped without root (files of someone else's): " << c.name << "\n";
      continue;
    }
    TempDir dir;
    const fs::path file = dir.path() / "chosen" / "sitting.cast";
    const fs::path target = dir.path() / "elsewhere" / "notes.txt";
    fs::create_directories(target.parent_path());
    std::ofstream(target) << "notes\n";
    c.plant(file, target);
    const std::string before = fs::is_regular_file(fs::symlink_status(file)) ? readFile(file) : "";
    const std::string at = openedAt(file, 0);
    if (*c.refused == '\0') {
      EXPECT_EQ(at, file.string());
      EXPECT_EQ(readFile(file), "line\n");
    } else {
      EXPECT_EQ(at, std::string("refused: ") + c.refused);
      if (fs::is_regular_file(fs::symlink_status(file))) {
        EXPECT_EQ(readFile(file), before);
      }
    }
    EXPECT_EQ(readFile(target), "notes\n");
    EXPECT_EQ(namesIn(target.parent_path()), std::vector<std::string>{"notes.txt"});
  }
}

// The resumed game's recording, found by the path its saved game keeps: it goes on after the
// bytes kept, also through a link of the player's to a file of the player's (the rule of the
// game's files). Where none of it had reached the disk the file is made anew, but only in a
// real folder of the player's: a folder swapped for a link meanwhile takes nothing.
TEST(AppendFile, AResumedGamesFileIsFoundAgainByItsPath) {
  TempDir dir;
  const fs::path folder = dir.path() / "recordings";
  fs::create_directories(folder);
  std::ofstream(folder / "kept.cast") << "header\nevent\ncut here";
  fs::create_symlink(folder / "kept.cast", dir.path() / "link.cast");
  EXPECT_EQ(openedAt({dir.path() / "link.cast", Making::kFound}, 13), (folder / "kept.cast").string());
  EXPECT_EQ(readFile(folder / "kept.cast"), "header\nevent\nline\n");
  EXPECT_EQ(openedAt({folder / "new.cast", Making::kFound}, 0), (folder / "new.cast").string());

  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::rename(folder, dir.path() / "moved");
  fs::create_directory_symlink(elsewhere, folder);
  EXPECT_EQ(openedAt({folder / "missing.cast", Making::kFound}, 0),
            "refused: recordings is not a folder of yours (a symbolic link)");
  EXPECT_EQ(namesIn(elsewhere), std::vector<std::string>{});
}

// The player's folder of recordings: recordings/ in a data directory of the player's own (or
// one not made yet), recordings-UID/ in one that belongs to someone else and that players share.
TEST(RecordingsFolder, IsThePlayersOwnAsTheSavedGameIs) {
  TempDir dir;
  EXPECT_EQ(cli::recordingsFolder(dir.path()), dir.path() / "recordings");
  EXPECT_EQ(cli::recordingsFolder(dir.path() / "not yet"), dir.path() / "not yet" / "recordings");
  if (!canGiveAway()) GTEST_SKIP() << "a directory of someone else's needs root";
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  giveAway(shared);
  const fs::path mine = shared / ("recordings-" + std::to_string(::geteuid()));
  EXPECT_EQ(cli::recordingsFolder(shared), mine);
  // The sitting's new file goes there, whatever someone made of the name recordings.
  const fs::path theirs = dir.path() / "theirs";
  fs::create_directory(theirs);
  giveAway(theirs);
  fs::create_directory_symlink(theirs, shared / "recordings");
  giveAway(shared / "recordings");
  const platform::AppendPlace place = cli::newRecording(shared, 1798232651, 28);
  EXPECT_EQ(place.making, Making::kNewInFolder);
  EXPECT_EQ(openedAt(place), (mine / "2026-12-25T21-04-11Z-seed-28.cast").string());
  EXPECT_EQ(namesIn(theirs), std::vector<std::string>{});
}

}  // namespace
