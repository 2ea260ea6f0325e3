// Recordings of sittings: what the recorder writes is asciicast v2 that asciinema plays to the
// game's last screen, a recording verifies as the game's own with its games' outcomes, an
// edited one is caught at its place, one cut short verifies up to its last whole event, a file
// that is no recording gets one line, and a game resumed after a kill goes on in its recording.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "driver/daily.h"
#include "driver/sitting.h"
#include "platform/save_file.h"
#include "recording/cast.h"
#include "recording/listing.h"
#include "recording/recorded_sitting.h"
#include "recording/sitting_recorder.h"
#include "recording/verify.h"
#include "saved/saved_game.h"
#include "terminals/scripted_terminal.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"
#include "tests/support/recording_lines.h"
#include "tests/support/terminal_emulator.h"
#include "wire/key_bytes.h"
#include "wire/xterm.h"

namespace {

namespace fs = std::filesystem;
using recording::GameOutcome;
using recording::Verdict;
using testing_support::TempDir;

using testing_support::kWonSeed;
using testing_support::wonSitting;

using testing_support::readFile;

// A sitting of the program over the scripted terminal, recorded into dir/rec.cast, with the
// game in progress kept in dir.
struct Recorded {
  Recorded(std::uint32_t seed, const fs::path& dir, std::string_view keys,
                  bool hangUp = false, const char* name = "rec.cast", const char* daily = nullptr)
      : file(dir / name),
        files(dir),
        saveFile(dir),
        recorder(file, info(seed, dir, daily)),
        // A sitting of a day's galaxy, as `zelmo --daily` starts it.
        played(term, &recorder, files, &saveFile,
               {seed, daily != nullptr ? driver::parseDay(daily) : std::nullopt, true,
                recording::scoreSnapshot(dir / "ZELMO.DAT").has_value()}),
        sitting(played.sitting()) {
    recorder.attach(played);
    term.type(keys);
    if (hangUp) term.hangUp();
  }
  static recording::SittingInfo info(std::uint32_t seed, const fs::path& dir, const char* daily) {
    recording::SittingInfo i;
    i.seed = seed;
    if (daily != nullptr) i.daily = daily;
    i.startTime = 1798232651;  // 2026-12-25 21:04:11 UTC
    i.scores = recording::scoreSnapshot(dir / "ZELMO.DAT");
    return i;
  }
  // Plays until the keys run out (the sitting ends there cleanly or not) or the game ends.
  void play() {
    try {
      sitting.play();
      recorder.end(true);
    } catch (const terminals::ScriptExhausted&) {
      recorder.end(true);
    } catch (const console::SessionEnded&) {
      recorder.end(false);
    }
  }
  std::string text() const { return readFile(file); }

  fs::path file;
  terminals::ScriptedTerminal term;
  platform::DiskFiles files;
  platform::DiskSaveFile saveFile;
  recording::SittingRecorder recorder;
  recording::RecordedSitting played;
  driver::Sitting& sitting;
};

// The recording of the bot's won sitting, made once.
const std::string& wonRecording() {
  static const std::string text = [] {
    TempDir dir;
    Recorded s(kWonSeed, dir.path(), wonSitting().keys);
    s.play();
    return s.text();
  }();
  return text;
}

// What a terminal of 80 x 25 shows after the bytes.
testing_support::TerminalEmulator shown(const std::string& bytes) {
  testing_support::TerminalEmulator t(25, 80);
  t.feed(bytes);
  return t;
}

void expectShows(const testing_support::TerminalEmulator& t, const console::Screen& screen) {
  ASSERT_EQ(t.fault(), "");
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const wire::Paint want = wire::xtermPaint(screen.cells[r][c]);
      ASSERT_TRUE(testing_support::looksAlike(t.at(r, c), want)) << "row " << r + 1 << " col " << c + 1;
    }
  }
}

TEST(Recording, AsciinemaCatOfASittingLeavesTheGamesLastScreenCellForCell) {
  ASSERT_TRUE(wonSitting().won) << wonSitting().summary;
  TempDir dir;
  Recorded s(kWonSeed, dir.path(), wonSitting().keys);
  s.play();
  const std::string text = s.text();
  const recording::Cast cast = recording::readCast(text);
  EXPECT_EQ(cast.header.seed, kWonSeed);
  EXPECT_NE(text.find("\"title\":\"zelmo --seed 28\""), std::string::npos);
  EXPECT_NE(text.find("\"idle_time_limit\":2"), std::string::npos);
  EXPECT_NE(text.find("\"env\":{\"TERM\":\"xterm-256color\"}"), std::string::npos);
  // One "i" event for every key the game took, in xterm's form.
  std::string keys;
  std::vector<std::string> markers;
  for (const recording::Event& e : cast.events) {
    if (e.type == 'i') {
      for (const console::Key& k : wire::keysOf(e.data)) keys += static_cast<char>(k.code);
    }
    if (e.type == 'm') markers.push_back(e.data);
  }
  EXPECT_EQ(keys, wonSitting().keys);
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0], "game 1, level 0");
  EXPECT_EQ(markers[1], "won: rating " + std::to_string(static_cast<long>(wonSitting().rating)) +
                            ", initials BOT");

  // asciinema itself, in a pseudo-terminal of its own (it puts /dev/tty in raw mode).
  const std::string out = (dir.path() / "cat.out").string();
  const std::string command = "script -qfec 'asciinema cat " + s.file.string() + "' /dev/null > " +
                              out + " 2>/dev/null < /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_GT(fs::file_size(out), 2000u);
  expectShows(shown(readFile(out)), s.played.console().screen());
}

TEST(Recording, VerifyAcceptsAWonSittingAndNamesItsRating) {
  const Verdict v = recording::verify(wonRecording());
  ASSERT_EQ(v.status, Verdict::Status::kGenuine) << v.reason;
  EXPECT_FALSE(v.endsEarly);
  EXPECT_EQ(v.seed, kWonSeed);
  ASSERT_EQ(v.games.size(), 1u);
  const GameOutcome& g = v.games[0];
  EXPECT_EQ(g.end, GameOutcome::End::kWon);
  EXPECT_EQ(g.rating, static_cast<long>(wonSitting().rating));
  EXPECT_EQ(g.initials, "BOT");
  EXPECT_EQ(recording::describe(g).rfind("game 1: won at level 0, stardate ", 0), 0u)
      << recording::describe(g);
  const std::string json = recording::verdictJson(v);
  EXPECT_NE(json.find("\"status\":0"), std::string::npos) << json;
  EXPECT_NE(json.find("\"rating\":" + std::to_string(g.rating)), std::string::npos) << json;
}

// The events of a recording without their times.
std::vector<std::string> untimed(const std::string& text) {
  std::vector<std::string> events;
  for (const std::string& line : testing_support::linesOf(text)) {
    if (line.front() == '[') events.push_back(line.substr(line.find(',')));
  }
  return events;
}

TEST(Recording, ADailySittingVerifiesWithItsGalaxysLineAndNotWithout) {
  TempDir dir;
  Recorded s(kWonSeed, dir.path(), wonSitting().keys, false, "rec.cast", "2026-12-25");
  s.play();
  const std::string text = s.text();
  ASSERT_NE(text.find("The galaxy of 2026-12-25."), std::string::npos);
  const Verdict v = recording::verify(text);
  ASSERT_EQ(v.status, Verdict::Status::kGenuine) << v.reason;
  EXPECT_EQ(v.daily, "2026-12-25");
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_EQ(v.games[0].end, GameOutcome::End::kWon);
  EXPECT_EQ(v.games[0].rating, static_cast<long>(wonSitting().rating));
  // Without the day in its header, or with another day, its first screen is not the game's.
  const std::size_t at = text.find(",\"daily\":\"2026-12-25\"");
  ASSERT_NE(at, std::string::npos) << text.substr(0, text.find('\n'));
  for (const std::string& header : {std::string(), std::string(",\"daily\":\"2026-12-24\"")}) {
    std::string edited = text;
    edited.replace(at, 21, header);
    const Verdict other = recording::verify(edited);
    EXPECT_EQ(other.status, Verdict::Status::kDiffers) << header;
    EXPECT_NE(other.reason.find("(line 2)"), std::string::npos) << other.reason;
  }
}

// A hall that reads the recording when it is sent, and says it took it.
struct ReadingHall : model::HallSender {
  std::string host() const override { return "127.0.0.1"; }
  std::string send() override {
    sent = readFile(file);
    return "In the hall of fame: 1st of today's level 0.";
  }
  fs::path file;
  std::string sent;
};

TEST(Recording, AWonGameSentToTheHallIsSentWithItsEndAndTheExchangeIsNotRecorded) {
  ASSERT_TRUE(wonSitting().won) << wonSitting().summary;
  // The bot's keys end with the "N" of another game: the hall's "Y" comes before it.
  std::string keys = wonSitting().keys;
  ASSERT_EQ(keys.back(), 'N');
  keys.insert(keys.size() - 1, "Y");
  TempDir dir;
  Recorded s(kWonSeed, dir.path(), keys);
  ReadingHall hall;
  hall.file = s.file;
  s.sitting.game().hall = &hall;
  s.play();
  EXPECT_EQ(s.term.keysLeft(), 0u);
  // What the hall got is the won game to its end, and it verifies as the game's own.
  ASSERT_FALSE(hall.sent.empty());
  const Verdict sent = recording::verify(hall.sent);
  ASSERT_EQ(sent.status, Verdict::Status::kGenuine) << sent.reason;
  ASSERT_EQ(sent.games.size(), 1u);
  EXPECT_EQ(sent.games[0].end, GameOutcome::End::kWon);
  EXPECT_EQ(sent.games[0].rating, static_cast<long>(wonSitting().rating));
  EXPECT_EQ(sent.games[0].initials, "BOT");
  // The whole sitting's recording verifies too, and holds just what the sitting without a hall
  // recorded: nothing of the question, its key or its answer.
  const std::string text = s.text();
  EXPECT_EQ(text.find("hall of fame"), std::string::npos);
  const Verdict whole = recording::verify(text);
  ASSERT_EQ(whole.status, Verdict::Status::kGenuine) << whole.reason;
  ASSERT_EQ(whole.games.size(), 1u);
  EXPECT_EQ(whole.games[0].end, GameOutcome::End::kWon);
  EXPECT_EQ(untimed(text), untimed(wonRecording()));
}

TEST(Recording, AKeyChangedInARecordingIsCaughtAtItsPlace) {
  // The tenth key from the end becomes another digit.
  const testing_support::ChangedKey edited = testing_support::withAKeyChanged(wonRecording());
  ASSERT_GT(edited.line, 2u);
  const Verdict v = recording::verify(edited.text);
  EXPECT_EQ(v.status, Verdict::Status::kDiffers);
  // The game goes another way from that key on: the next screen is not the recording's.
  EXPECT_NE(v.reason.find("(line " + std::to_string(edited.line + 1)), std::string::npos) << v.reason;
}

TEST(Recording, ARecordingCutAtAnyEventVerifiesUpToThere) {
  const std::vector<std::string> lines = testing_support::linesOf(wonRecording());
  std::string cut = lines[0];
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const Verdict whole = recording::verify(cut);
    ASSERT_EQ(whole.status, Verdict::Status::kGenuine) << "cut after line " << n << ": " << whole.reason;
    EXPECT_FALSE(whole.endsEarly);
    // Cut in the middle of the next line (now and then: each is a whole replay): the same, and
    // it says that it ends early.
    if (n % 5 == 1) {
      const Verdict torn = recording::verify(cut + lines[n].substr(0, 1 + n % (lines[n].size() - 2)));
      ASSERT_EQ(torn.status, Verdict::Status::kGenuine) << "torn line " << n + 1 << ": " << torn.reason;
      EXPECT_TRUE(torn.endsEarly);
    }
    cut += lines[n];
  }
  // The whole recording's game has an end; cut before its end marker it is not finished.
  const Verdict early = recording::verify(lines[0] + lines[1] + lines[2]);
  EXPECT_TRUE(early.games.empty() || early.games[0].end == GameOutcome::End::kNotFinished);
}

TEST(Recording, AFileThatIsNoRecordingGetsOneLineThatSaysWhy) {
  const std::vector<std::string> lines = testing_support::linesOf(wonRecording());
  const std::string& header = lines[0];
  const std::string events = lines[1] + lines[2];
  std::string deep = header + std::string(100000, '[') + std::string(100000, ']') + "\n";
  // The first two events at 5 and 4 seconds.
  auto at = [](const std::string& line, const char* time) { return time + line.substr(line.find(',')); };
  const std::string backwards = header + at(lines[1], "[5.0") + at(lines[2], "[4.0");
  struct Case {
    std::string name;
    std::string text;
    std::string says;
  } cases[] = {
      {"empty", "", "empty"},
      {"not JSON", "hello world\n", "line 1: not JSON"},
      {"another format", "{\"version\": 1, \"width\": 80, \"height\": 25}\n" + events,
       "asciicast version 1"},
      {"another size", "{\"version\": 2, \"width\": 120, \"height\": 40}\n", "120 x 40"},
      {"no zelmo", "{\"version\": 2, \"width\": 80, \"height\": 25}\n" + events, "no \"zelmo\""},
      {"wrong types", header + "[\"1\", \"o\", \"x\"]\n", "line 2: an event is not"},
      {"data not a text", header + "[1.0, \"o\", 5]\n", "line 2: an event is not"},
      {"two values", header + "[1.0, \"o\"]\n", "line 2: an event is not"},
      {"four values", header + "[1.0, \"o\", \"x\", \"y\"]\n", "line 2: an event is not"},
      {"an object", header + "{\"time\": 1.0, \"type\": \"o\", \"data\": \"x\"}\n",
       "line 2: an event is not"},
      {"a bare number", header + "1.0\n", "line 2: an event is not"},
      // Of the wrong shape and no JSON either: that it is no JSON is what it is.
      {"an object cut short", header + "{\"time\": 1.0\n" + events, "line 2: not JSON"},
      {"two events on a line", header + "[1.0, \"o\", \"x\"] [2.0, \"o\", \"y\"]\n",
       "line 2: not JSON"},
      {"seed out of range",
       "{\"version\":2,\"width\":80,\"height\":25,\"zelmo\":{\"program\":\"1.2\",\"seed\":4294967296,\"rules\":1}}\n",
       "seed"},
      // The header's integers at the edges of their ranges: beyond 32 bits (whose low half is in
      // range), and unsigned beyond a signed 64-bit number.
      {"version 2 beyond 32 bits",
       "{\"version\":4294967298,\"width\":80,\"height\":25}\n",
       "asciicast version 4294967298, not 2"},
      {"rules below 1",
       "{\"version\":2,\"width\":80,\"height\":25,\"zelmo\":{\"program\":\"1.2\",\"seed\":1,\"rules\":0}}\n",
       "rules"},
      {"rules above a million",
       "{\"version\":2,\"width\":80,\"height\":25,\"zelmo\":{\"program\":\"1.2\",\"seed\":1,\"rules\":1000001}}\n",
       "rules"},
      {"rules 1 beyond 32 bits",
       "{\"version\":2,\"width\":80,\"height\":25,\"zelmo\":{\"program\":\"1.2\",\"seed\":1,\"rules\":4294967297}}\n",
       "rules"},
      {"rules beyond a signed 64-bit number",
       "{\"version\":2,\"width\":80,\"height\":25,\"zelmo\":{\"program\":\"1.2\",\"seed\":1,\"rules\":18446744073709551615}}\n",
       "rules"},
      {"timestamp before 1970",
       "{\"version\":2,\"width\":80,\"height\":25,\"timestamp\":-1,\"zelmo\":{\"program\":\"1.2\",\"seed\":1,\"rules\":1}}\n",
       "timestamp"},
      {"timestamp after the year 9999",
       "{\"version\":2,\"width\":80,\"height\":25,\"timestamp\":253402300800,\"zelmo\":{\"program\":\"1.2\",\"seed\":1,\"rules\":1}}\n",
       "timestamp"},
      {"time out of range", header + "[1e300, \"o\", \"x\"]\n", "time is out of range"},
      {"time backwards", backwards, "line 3: the time runs backwards"},
      {"unknown type", header + "[1.0, \"x\", \"x\"]\n", "unknown type"},
      {"invalid UTF-8", header + "[1.0, \"o\", \"\xff\xfe\"]\n", "line 2: not JSON (or not UTF-8)"},
      {"deep nesting", deep, "line 2: nested deeper"},
      {"keys after the end", wonRecording() + "[99999.0,\"i\",\"1\"]\n", "after the end of the sitting"},
      {"too large", std::string(3 * 1024 * 1024, ' '), "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Verdict v = recording::verify(c.text);
    EXPECT_EQ(v.status, Verdict::Status::kNotARecording);
    EXPECT_NE(v.reason.find(c.says), std::string::npos) << v.reason;
    EXPECT_EQ(v.reason.find('\n'), std::string::npos);
  }
}

TEST(Recording, AGameResumedAfterTheProgramWasKilledGoesOnInItsRecording) {
  const std::string& keys = wonSitting().keys;
  const std::size_t prompt = wonSitting().commandKeys[wonSitting().commandKeys.size() / 2];
  TempDir dir;
  {
    // The terminal goes away halfway, in the middle of a command: the recording ends with the
    // screen that the game waited at, at the last command prompt, where the game in progress
    // was saved.
    Recorded first(kWonSeed, dir.path(), keys.substr(0, prompt + 1), true);
    first.play();
  }
  const std::string cut = readFile(dir.path() / "rec.cast");
  const Verdict half = recording::verify(cut);
  ASSERT_EQ(half.status, Verdict::Status::kGenuine) << half.reason;
  ASSERT_EQ(half.games.size(), 1u);
  EXPECT_EQ(half.games[0].end, GameOutcome::End::kNotFinished);
  ASSERT_TRUE(fs::exists(dir.path() / "ZELMO.SAV"));
  // A power cut keeps of the recording what was on the disk for sure; the saved game holds the
  // rest.
  const saved::SavedGame saved = saved::readSavedGame(readFile(dir.path() / "ZELMO.SAV"));
  const std::size_t named = saved.recording.bytes + saved.recording.tail.size();
  // The saved game names the recording up to the command prompt; what the player saw after
  // it, up to the question the game waited at, is on the disk too, and goes when the game
  // resumes.
  ASSERT_LT(named, cut.size());
  EXPECT_EQ(cut.compare(saved.recording.bytes, saved.recording.tail.size(), saved.recording.tail), 0);
  EXPECT_NE(testing_support::linesOf(cut).back().find(",\"o\","), std::string::npos);
  fs::resize_file(dir.path() / "rec.cast", saved.recording.bytes);

  // The next sitting resumes the game ("Y") and plays it to its end in the saved game's
  // recording: a file of its own is never made.
  {
    Recorded next(1, dir.path(), "Y" + keys.substr(prompt), false, "other.cast");
    next.play();
  }
  EXPECT_FALSE(fs::exists(dir.path() / "other.cast"));
  const std::string whole = readFile(dir.path() / "rec.cast");
  EXPECT_EQ(whole.compare(0, named, cut, 0, named), 0);
  EXPECT_NE(whole.find("\"m\",\"resumed\""), std::string::npos);
  const Verdict v = recording::verify(whole);
  ASSERT_EQ(v.status, Verdict::Status::kGenuine) << v.reason;
  ASSERT_EQ(v.games.size(), 1u);
  EXPECT_EQ(v.games[0].end, GameOutcome::End::kWon);
  EXPECT_EQ(v.games[0].rating, static_cast<long>(wonSitting().rating));
}

}  // namespace

namespace {

TEST(Recordings, TheListingSaysOfEachRecordingItsStartSeedGamesBestResultAndLengthNewestFirst) {
  TempDir dir;
  const fs::path recordings = dir.path() / "recordings";
  fs::create_directories(recordings);
  std::ofstream(recordings / "won.cast", std::ios::binary) << wonRecording();
  // An older sitting, cut after its first game began; a file that is no recording is left out.
  std::string older = wonRecording();
  older.replace(older.find("1798232651"), 10, "1798232000");
  older.resize(older.find("\n", older.find("\"m\",\"game 1")) + 1);
  std::ofstream(recordings / "older.cast", std::ios::binary) << older;
  std::ofstream(recordings / "junk.cast", std::ios::binary) << "junk\n";
  const std::vector<recording::Summary> list = recording::listDirectory(recordings);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].file.filename(), "won.cast");
  EXPECT_EQ(list[0].games, 1);
  EXPECT_EQ(list[0].best, "won " + std::to_string(static_cast<long>(wonSitting().rating)));
  EXPECT_EQ(list[1].best, "not finished");
  const std::string line = recording::summaryLine(list[0]);
  EXPECT_EQ(line.rfind("2026-12-25 21:04:11Z  seed 28 ", 0), 0u) << line;
  EXPECT_NE(line.find(" 1 game "), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 8), "won.cast");
}

}  // namespace

namespace {

// A sitting recorded into `file` with a fault hook; returns why it could not be recorded.
std::string troubleOf(const fs::path& dir, const fs::path& file, platform::FaultHook hook) {
  terminals::ScriptedTerminal term;
  term.type("nn0\r2");
  recording::SittingInfo info;
  info.seed = kWonSeed;
  recording::SittingRecorder recorder(file, info, std::move(hook));
  platform::DiskFiles files(dir);
  recording::RecordedSitting sitting(term, &recorder, files, nullptr,
                                     {kWonSeed, std::nullopt, true, true});
  recorder.attach(sitting);
  try {
    sitting.play();
  } catch (const terminals::ScriptExhausted&) {
  }
  recorder.end(true);
  return recorder.trouble();
}

TEST(Recording, AFileThatCannotBeWrittenLeavesTheGameToPlayOnAndSaysWhy) {
  TempDir dir;
  struct Case {
    platform::FileStep step;
    int err;
    const char* says;
  } cases[] = {
      {platform::FileStep::kOpen, EACCES, "Permission denied"},
      {platform::FileStep::kWriteInPlace, ENOSPC, "No space left on device"},
      {platform::FileStep::kSyncInPlace, EIO, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const fs::path file = dir.path() / "faulty.cast";
    const std::string trouble =
        troubleOf(dir.path(), file, [&](platform::FileStep s) { return s == c.step ? c.err : 0; });
    EXPECT_NE(trouble.find(c.says), std::string::npos) << trouble;
    fs::remove(file);
  }
  EXPECT_EQ(troubleOf(dir.path(), dir.path() / "fine.cast", {}), "");
  EXPECT_EQ(recording::verify(readFile(dir.path() / "fine.cast")).status, Verdict::Status::kGenuine);
}

TEST(Recording, IsWrittenOnlyAsAPlainFileOfThePlayers) {
  TempDir dir;
  // Someone else's file behind a link, and a directory in the file's place, are left alone.
  const fs::path theirs = dir.path() / "theirs.cast";
  std::ofstream(theirs) << "their recording\n";
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  }
  fs::create_symlink(theirs, dir.path() / "link.cast");
  fs::create_directory(dir.path() / "dir.cast");
  for (const char* name : {"link.cast", "dir.cast"}) {
    SCOPED_TRACE(name);
    if (std::string(name) == "link.cast" && ::geteuid() != 0) continue;  // needs someone else
    EXPECT_NE(troubleOf(dir.path(), dir.path() / name, {}), "");
  }
  EXPECT_EQ(readFile(theirs), "their recording\n");
}

}  // namespace

namespace {

TEST(Recording, ASavedGameThatNamesAnotherFileNeverCutsIt) {
  const std::string& keys = wonSitting().keys;
  const std::size_t prompt = wonSitting().commandKeys[2];
  TempDir dir;
  {
    Recorded first(kWonSeed, dir.path(), keys.substr(0, prompt + 1), true);
    first.play();
  }
  // The saved game is made to name a file of the player's that is no recording of it.
  const fs::path other = dir.path() / "notes.cast";
  const std::string notes(100000, 'n');
  std::ofstream(other, std::ios::binary) << notes;
  saved::SavedGame game = saved::readSavedGame(readFile(dir.path() / "ZELMO.SAV"));
  game.recording.file = other.string();
  std::ofstream(dir.path() / "ZELMO.SAV", std::ios::binary) << saved::writeSavedGame(game);
  Recorded next(1, dir.path(), "Y" + keys.substr(prompt), false, "next.cast");
  next.play();
  EXPECT_EQ(readFile(other), notes);
  EXPECT_NE(next.recorder.trouble().find("is not the resumed game's recording"), std::string::npos)
      << next.recorder.trouble();
}

}  // namespace
