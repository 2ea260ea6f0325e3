// A genuine sitting verifies whatever the disk did: the recording keeps what the game's files
// answered where a replay cannot know it (a step that failed, a path that an end page shows),
// the replay answers the same, and only answers that the files can give are taken. A recording
// that the disk does not take for a while keeps its events and is whole in the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/save_file.h"
#include "recording/cast.h"
#include "recording/recorded_sitting.h"
#include "recording/sitting_recorder.h"
#include "recording/verify.h"
#include "terminals/scripted_terminal.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"
#include "tests/support/recording_lines.h"
#include "tests/support/terminal_emulator.h"

namespace {

namespace fs = std::filesystem;
using platform::FileStep;
using recording::GameOutcome;
using recording::Verdict;
using testing_support::TempDir;

using testing_support::kWonSeed;
using testing_support::wonSitting;

using testing_support::readFile;

// A hook that fails `step` with `err` on its calls from `from` (counted from 1) to `to`.
platform::FaultHook failing(FileStep step, int err, int from = 1, int to = 1 << 30) {
  auto calls = std::make_shared<int>(0);
  return [=](FileStep s) {
    if (s != step) return 0;
    ++*calls;
    return *calls >= from && *calls <= to ? err : 0;
  };
}

struct Faults {
  platform::FaultHook scores;     // ZELMO.DAT
  platform::FaultHook saved;      // ZELMO.SAV
  platform::FaultHook recording;  // the recording's file
};

// The bot's won sitting (or other keys) over the real files of a data directory, recorded;
// what the bridge said at every wait, and the recording.
struct Played {
  std::string cast;
  std::string trouble;  // why the sitting could not be recorded
  std::vector<std::string> said;  // every screen waited at
  bool said_(const std::string& text) const {
    for (const std::string& row : said) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

Played play(const fs::path& data, const Faults& faults, const std::string& keys,
            const fs::path& file, bool hangUp = false) {
  terminals::ScriptedTerminal term;
  if (hangUp) term.hangUp();
  Played played;
  term.onWait([&](const console::Screen& screen) {
    // The rows one after another, so that a line that runs on to the next row is found whole.
    std::string text;
    for (int r = 1; r <= console::kRows; ++r) {
      std::string row = screen.rowText(r);
      row.resize(console::kCols, ' ');
      text += row;
    }
    played.said.push_back(text);
  });
  term.type(keys);
  recording::SittingInfo info;
  info.seed = kWonSeed;
  info.startTime = 1798232651;
  info.scores = recording::scoreSnapshot(data / "ZELMO.DAT");
  info.help = true;
  platform::DiskFiles files(data, ZELMO_SOURCE_DIR);
  files.injectFaults(faults.scores);
  platform::DiskSaveFile saveFile(data);
  saveFile.injectFaults(faults.saved);
  {
    recording::SittingRecorder recorder(file, info, faults.recording);
    recording::RecordedSitting sitting(term, &recorder, files, &saveFile,
                                       {kWonSeed, std::nullopt, true, info.scores.has_value()});
    recorder.attach(sitting);
    try {
      sitting.play();
      recorder.end(true);
    } catch (const terminals::ScriptExhausted&) {
      recorder.end(true);
    } catch (const console::SessionEnded&) {
      recorder.end(false);
    }
    played.trouble = recorder.trouble();
  }
  played.cast = readFile(file);
  return played;
}

void expectWon(const std::string& cast) {
  const Verdict v = recording::verify(cast);
  ASSERT_EQ(v.status, Verdict::Status::kGenuine) << v.reason;
  ASSERT_GE(v.games.size(), 1u);
  EXPECT_EQ(v.games[0].end, GameOutcome::End::kWon);
  EXPECT_EQ(v.games[0].rating, static_cast<long>(wonSitting().rating));
}

TEST(FileAnswers, AWonGameVerifiesWhateverItsFilesAnswered) {
  ASSERT_TRUE(wonSitting().won);
  struct Case {
    const char* name;
    Faults faults;
    const char* bridgeSays;  // a line that the failure put on a screen
    const char* answer;      // what the recording keeps of it
  } cases[] = {
      {"the score cannot be written", {failing(FileStep::kWrite, ENOSPC), {}, {}},
       "The score was not saved", "\"ZELMO.DAT update: 61\""},
      {"the game in progress is not kept for a while",
       {{}, failing(FileStep::kWrite, ENOSPC, 3, 6), {}},
       "The game in progress is not being kept: disk full.", "\"ZELMO.SAV write: 28\""},
      {"the game that ended cannot be removed",
       {{}, [](FileStep s) { return s == FileStep::kRemove || s == FileStep::kWriteInPlace ? EIO : 0; }, {}},
       "ZELMO.SAV still holds this game (Input/output error)", "\"ZELMO.SAV remove: 5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A data directory that is not the working one: the end pages name files by their path.
    const fs::path data = dir.path() / "data";
    fs::create_directory(data);
    const Played p = play(data, c.faults, wonSitting().keys, dir.path() / "won.cast");
    EXPECT_TRUE(p.said_(c.bridgeSays));
    EXPECT_NE(p.cast.find(c.answer), std::string::npos);
    expectWon(p.cast);
  }
}

TEST(FileAnswers, AScoreFileThatIsNotTheGamesIsNamedByItsPathInTheReplayToo) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;  // what takes ZELMO.DAT's name
  } cases[] = {
      {"a directory", [](const fs::path& f) { fs::create_directory(f); }},
      {"a pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"a link to someone else's file",
       [](const fs::path& f) {
         const fs::path theirs = f.parent_path().parent_path() / "theirs";
         std::ofstream(theirs) << "scores";
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
         }
         fs::create_symlink(theirs, f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).find("someone") != std::string::npos && ::geteuid() != 0) continue;
    TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directory(data);
    c.plant(data / "ZELMO.DAT");
    // No deflector screens, level 0, self-destruct, the losing page, the word about the score
    // file, and no other game.
    const Played p = play(data, {}, "nn0\r1  n", dir.path() / "lost.cast");
    EXPECT_TRUE(p.said_("/data/ZELMO.DAT is not a plain"));
    EXPECT_NE(p.cast.find("\"ZELMO.DAT shown as: " + (data / "ZELMO.DAT").string() + "\""),
              std::string::npos);
    const Verdict v = recording::verify(p.cast);
    ASSERT_EQ(v.status, Verdict::Status::kGenuine) << v.reason;
    ASSERT_EQ(v.games.size(), 1u);
    EXPECT_EQ(v.games[0].end, GameOutcome::End::kSelfDestructed);
  }
}

TEST(FileAnswers, TheBridgeSaysWhenTheGameIsKeptAgainAndTheReplaySaysTheSame) {
  TempDir dir;
  const Played p = play(dir.path(), {{}, failing(FileStep::kWrite, ENOSPC, 2, 2), {}},
                        wonSitting().keys, dir.path() / "won.cast");
  EXPECT_TRUE(p.said_("The game in progress is not being kept: disk full."));
  EXPECT_TRUE(p.said_("The game in progress is kept again."));
  expectWon(p.cast);
}

TEST(FileAnswers, TheInstructionsThatCannotBeReadAreSaidSoInTheReplayToo) {
  TempDir dir;
  // A directory in the instructions' place: it opens, and its first read fails.
  const fs::path help = dir.path() / "help";
  fs::create_directories(help / "ZELMO.HLP");
  terminals::ScriptedTerminal term;
  // The instructions asked for, the failure's report, no deflector screens, level 0,
  // self-destruct, the losing page, and no other game.
  term.type("y n0\r1 n");
  recording::SittingInfo info;
  info.seed = kWonSeed;
  info.scores = std::string();
  const fs::path file = dir.path() / "help.cast";
  {
    platform::DiskFiles files(dir.path(), help);
    recording::SittingRecorder recorder(file, info);
    recording::RecordedSitting sitting(term, &recorder, files, nullptr,
                                       {kWonSeed, std::nullopt, true, true});
    recorder.attach(sitting);
    try {
      sitting.play();
    } catch (const terminals::ScriptExhausted&) {
    }
    recorder.end(true);
  }
  const std::string cast = readFile(file);
  EXPECT_NE(cast.find("\"ZELMO.HLP end: 75\""), std::string::npos) << cast.substr(0, 400);
  const Verdict v = recording::verify(cast);
  EXPECT_EQ(v.status, Verdict::Status::kGenuine) << v.reason;
}

TEST(FileAnswers, OnlyAnswersThatTheFilesGiveAreTaken) {
  TempDir dir;
  const Played p = play(dir.path(), {failing(FileStep::kWrite, ENOSPC), {}, {}}, wonSitting().keys,
                        dir.path() / "won.cast");
  const std::string answer = "\"ZELMO.DAT update: 61\"";
  const std::size_t at = p.cast.find(answer);
  ASSERT_NE(at, std::string::npos);
  const std::size_t lineStart = p.cast.rfind('\n', at) + 1;
  const std::size_t lineEnd = p.cast.find('\n', at) + 1;
  const std::string line = p.cast.substr(lineStart, lineEnd - lineStart);
  auto replaced = [&](const std::string& with) {
    std::string text = p.cast;
    text.replace(at, answer.size(), with);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"a failure that no file raises", replaced("\"ZELMO.DAT update: 62\""),
       "which no file answers"},
      {"no number at all", replaced("\"ZELMO.DAT update: full\""), "which no file answers"},
      // Without the answer the score is written, so the page differs from the recording's.
      {"an answer taken out", p.cast.substr(0, lineStart) + p.cast.substr(lineEnd), "differs at "},
      {"an answer that nothing asked for",
       p.cast.substr(0, lineStart) + line + line + p.cast.substr(lineEnd),
       "where the recording has an answer of the game's files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict v = recording::verify(c.text);
    EXPECT_EQ(v.status, Verdict::Status::kDiffers);
    EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
  }
}

// What an 80 x 25 terminal shows after the bytes, cell by cell.
std::vector<wire::Paint> shownAfter(const std::string& bytes) {
  testing_support::TerminalEmulator t(25, 80);
  t.feed(bytes);
  std::vector<wire::Paint> cells;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) cells.push_back(t.at(r, c));
  }
  return cells;
}

TEST(FileAnswers, AsciinemaPlaysARecordingWithAnswersAsItsScreensAlone) {
  TempDir dir;
  const Played p = play(dir.path(), {failing(FileStep::kWrite, ENOSPC), {}, {}}, wonSitting().keys,
                        dir.path() / "won.cast");
  ASSERT_NE(p.cast.find(",\"f\","), std::string::npos);
  std::string screens;
  for (const recording::Event& e : recording::readCast(p.cast).events) {
    if (e.type == 'o') screens += e.data;
  }
  const std::vector<wire::Paint> want = shownAfter(screens);
  // asciinema itself, in a pseudo-terminal of its own (it puts /dev/tty in raw mode); played
  // as fast as it goes.
  for (const char* how : {"cat", "play -i 0.001 -s 1000"}) {
    SCOPED_TRACE(how);
    const fs::path out = dir.path() / "out";
    const std::string command = "script -qfec 'asciinema " + std::string(how) + " " +
                                (dir.path() / "won.cast").string() + "' /dev/null > " +
                                out.string() + " 2>/dev/null < /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(shownAfter(readFile(out)) == want);
  }
}

TEST(FileAnswers, ARecordingThatTheDiskRefusesForAWhileIsWholeInTheEnd) {
  struct Case {
    const char* name;
    platform::FaultHook hook;
    bool said;  // the failure outlasted a command prompt: the bridge said so, and said when it ended
  } cases[] = {
      {"one append fails", failing(FileStep::kWriteInPlace, ENOSPC, 3, 3), false},
      {"appends fail for a few commands", failing(FileStep::kWriteInPlace, EIO, 4, 12), true},
      {"the file cannot be made at first", failing(FileStep::kOpen, ENOSPC, 1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Played p = play(dir.path(), {{}, {}, c.hook}, wonSitting().keys, dir.path() / "won.cast");
    EXPECT_EQ(p.trouble, "");
    if (c.said) {
      EXPECT_TRUE(p.said_("The sitting is not being recorded: "));
      EXPECT_TRUE(p.said_("The sitting is recorded again."));
    }
    expectWon(p.cast);
  }
}

TEST(FileAnswers, WhatTheDiskDidNotTakeGoesOnWithTheResumedGame) {
  // The disk takes none of the recording, and the terminal goes away halfway: the saved game
  // holds the recording's events, and the next sitting, on a disk that takes them, resumes the
  // game into a whole recording.
  const std::string& keys = wonSitting().keys;
  const std::size_t prompt = wonSitting().commandKeys[wonSitting().commandKeys.size() / 2];
  TempDir dir;
  const fs::path file = dir.path() / "won.cast";
  play(dir.path(), {{}, {}, failing(FileStep::kOpen, ENOSPC)}, keys.substr(0, prompt), file, true);
  ASSERT_FALSE(fs::exists(file));
  ASSERT_TRUE(fs::exists(dir.path() / "ZELMO.SAV"));
  const Played next = play(dir.path(), {}, "Y" + keys.substr(prompt), dir.path() / "other.cast");
  EXPECT_FALSE(fs::exists(dir.path() / "other.cast"));
  expectWon(readFile(file));
}

TEST(FileAnswers, APasteOfThousandsOfKeysIsRecordedWhole) {
  // Every key of a paste into the course prompt waits in the file, not in memory: the sitting
  // goes on being recorded however long the paste.
  TempDir dir;
  const Played p = play(dir.path(), {}, "nn0\r0" + std::string(20000, '1') + "\r",
                        dir.path() / "paste.cast");
  EXPECT_EQ(p.trouble, "");
  EXPECT_GT(p.cast.size(), 512u * 1024);
  EXPECT_EQ(recording::verify(p.cast).status, Verdict::Status::kGenuine);
}

TEST(FileAnswers, ARecordingThatTheDiskNeverTakesLeavesNoFileAndSaysWhy) {
  TempDir dir;
  const fs::path file = dir.path() / "won.cast";
  const Played p = play(dir.path(), {{}, {}, failing(FileStep::kWriteInPlace, ENOSPC)},
                        wonSitting().keys, file);
  EXPECT_NE(p.trouble.find("No space left on device"), std::string::npos) << p.trouble;
  EXPECT_TRUE(p.said_("The sitting is not being recorded: disk full."));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
