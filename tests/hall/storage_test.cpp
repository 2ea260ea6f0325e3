// The hall's storage, the same cases against SQLite and PostgreSQL: the schema and its
// migration, entering all or nothing and the same recording or game once, the tables' order and
// places, texts and bytes kept as they came, and several writers at once.
#include "hall/storage.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <thread>

#include "hall/service.h"
#include "tests/hall/databases.h"

namespace {

using hall::Submission;
using hall::TableKey;
using hall::WonGame;

// The key is made from the number, rating, level and initials, so won(1, 1, false, 8000) has
// "key-1-8000-1-AB". The deflectors are not in it: two wins that differ only there share a key,
// and a test that wants both entered must vary something else.
WonGame won(int number, int level, bool deflectors, long rating, std::string initials = "AB") {
  std::string key = "key-" + std::to_string(number) + "-" + std::to_string(rating) + "-" +
                    std::to_string(level) + "-" + initials;
  // The initials may be moved from here only because the key has already been built from them.
  return WonGame{number, std::move(initials), level, deflectors, rating, 200, 25,
                 3500.0f + static_cast<float>(number), std::move(key)};
}

Submission submission(const std::string& body, std::vector<WonGame> games,
                      std::optional<std::string> day = std::nullopt) {
  Submission s;
  // The hash depends on the body alone. Equal bodies are therefore the same recording, whatever
  // games, keys or day the rest of the submission carries.
  s.hash = hall::sha256Hex(body);
  s.body = body;
  s.program = "1.2";
  // Above 2147483647, so a seed kept in a signed 32-bit column would not come back as it was.
  s.seed = 4000000000u;
  s.day = std::move(day);
  s.received = "2026-12-25T10:00:00Z";
  s.games = std::move(games);
  return s;
}

class HallStorage : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    db.emplace(GetParam());
    storage = hall::openStorage(db->address);
    storage->migrate();
  }
  // Declared before the storage and so destroyed after it: the storage lets go of the database
  // before the database itself goes.
  std::optional<hall_testing::TestDatabase> db;
  std::unique_ptr<hall::Storage> storage;
};

TEST_P(HallStorage, MakesItsSchemaOnceAndMigratesAgainToNothing) {
  // Takes the last migration as the newest, so the list must stay in ascending order of version.
  const int newest = hall::migrations().back().version;
  EXPECT_EQ(storage->schemaVersion(), newest);
  storage->add(submission("one", {won(1, 1, false, 8000)}));
  // Several servers starting at once on one database: each finds the schema made, once.
  std::vector<std::thread> servers;
  for (int i = 0; i < 4; ++i) {
    // Each thread opens a storage of its own, which lives until its migrate() returns. Capturing
    // by reference is sound because the threads are joined before the test ends.
    servers.emplace_back([&] { hall::openStorage(db->address)->migrate(); });
  }
  for (auto& s : servers) s.join();
  EXPECT_EQ(storage->schemaVersion(), newest);
  // The entry made before the four migrations is still there, and still single.
  EXPECT_EQ(storage->latest(10).size(), 1u);
}

TEST_P(HallStorage, EntersARecordingWhollyAndTheSameRecordingOrGameOnce) {
  const hall::Added first = storage->add(submission("sitting", {won(1, 1, false, 8000), won(2, 2, true, 7000)}));
  // Stops the test here on failure, since the lines below index into the entries.
  ASSERT_FALSE(first.duplicate);
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_EQ(first.entries[0].recording, first.recording);

  // The same bytes again are the entries they are, whatever their games' keys are now.
  const hall::Added same = storage->add(submission("sitting", {won(1, 1, false, 8000)}));
  EXPECT_TRUE(same.duplicate);
  // The recording holds two entries, but this submission brings one game, and only that game's
  // entry is expected back.
  ASSERT_EQ(same.existing.size(), 1u);
  EXPECT_EQ(same.existing[0].id, first.entries[0].id);
  hall::Submission rekeyed = submission("sitting", {won(1, 1, false, 8000), won(2, 2, true, 7000)});
  // Changes the keys and leaves the hash as it was, so the recording can be recognised only by its
  // bytes, and its entries cannot be found by key.
  for (WonGame& g : rekeyed.games) g.key += " made another way";
  const hall::Added old = storage->add(rekeyed);
  EXPECT_TRUE(old.duplicate);
  ASSERT_EQ(old.existing.size(), 2u);
  EXPECT_EQ(old.existing[0].id, first.entries[0].id);
  EXPECT_EQ(old.existing[1].id, first.entries[1].id);
  EXPECT_EQ(old.existing[1].game.initials, "AB");
  EXPECT_EQ(old.existing[1].recording, first.recording);
  // A longer recording of the sitting brings its earlier games again: only the new one enters,
  // and the earlier ones are named as the entries they are.
  const hall::Added longer = storage->add(
      submission("sitting, then more", {won(1, 1, false, 8000), won(2, 2, true, 7000), won(3, 0, false, 100)}));
  ASSERT_FALSE(longer.duplicate);
  ASSERT_EQ(longer.entries.size(), 1u);
  // Games 1 and 2 have the keys they had in the first submission; "key-3-100-0-AB" is the one not
  // yet entered.
  EXPECT_EQ(longer.entries[0].game.number, 3);
  ASSERT_EQ(longer.existing.size(), 2u);
  EXPECT_EQ(longer.existing[1].id, first.entries[1].id);
  // Another recording with no game that is new keeps nothing, not even the recording, and
  // names the entry that its game is.
  const hall::Added again = storage->add(submission("a copy", {won(2, 2, true, 7000)}));
  EXPECT_TRUE(again.duplicate);
  ASSERT_EQ(again.existing.size(), 1u);
  EXPECT_EQ(again.existing[0].id, first.entries[1].id);
  EXPECT_EQ(again.existing[0].recording, first.recording);
  // Two entries from the first recording and one from the longer; the three repeats added none.
  EXPECT_EQ(storage->latest(10).size(), 3u);
  EXPECT_TRUE(storage->recording(first.recording));
  EXPECT_TRUE(storage->recording(longer.recording));
  // Had the copy's recording been kept under the next id, it would be found here.
  EXPECT_FALSE(storage->recording(longer.recording + 1));
}

TEST_P(HallStorage, TablesRankHigherRatingsFirstAndTheEarlierAmongEqualOnes) {
  const std::string today = "2026-12-25";
  // "a" and "c" tie at 5000 and also have the same received time, so only the order of entering
  // can put AAA before CCC. Their different initials keep their keys apart.
  storage->add(submission("a", {won(1, 1, false, 5000, "AAA")}, today));
  storage->add(submission("b", {won(1, 1, false, 9000, "BBB")}));
  storage->add(submission("c", {won(1, 1, false, 5000, "CCC")}, today));
  // This game and the next are rated above all the others, so a table that ignored deflectors or
  // level would show them at its top.
  storage->add(submission("d", {won(1, 1, true, 9999, "DDD")}, today));
  storage->add(submission("e", {won(1, 2, false, 9999, "EEE")}, today));
  storage->add(submission("f", {won(1, 1, false, 7000, "FFF")}, "2026-12-24"));

  auto initials = [&](const TableKey& key) {
    std::string list;
    for (const hall::Entry& e : storage->table(key, 10)) list += e.game.initials + " ";
    return list;
  };
  // Without a day the table takes in games of every day and of none: BBB 9000, FFF 7000, then the
  // two at 5000.
  EXPECT_EQ(initials({1, false, std::nullopt}), "BBB FFF AAA CCC ");
  EXPECT_EQ(initials({1, false, today}), "AAA CCC ");
  EXPECT_EQ(initials({1, false, "2026-12-24"}), "FFF ");
  EXPECT_EQ(initials({1, true, today}), "DDD ");
  EXPECT_EQ(initials({2, false, std::nullopt}), "EEE ");
  EXPECT_EQ(initials({3, false, std::nullopt}), "");
  EXPECT_EQ(storage->table({1, false, std::nullopt}, 2).size(), 2u);

  // The places of all time, and of today for today's games.
  std::string places;
  for (const hall::Entry& e : storage->table({1, false, std::nullopt}, 10)) {
    places += e.game.initials + std::to_string(storage->place({1, false, std::nullopt}, e));
    // An empty day never equals a string, so BBB, which has none, gets no second place; nor does
    // FFF, which is of the day before.
    if (e.day == today) places += "/" + std::to_string(storage->place({1, false, today}, e));
    places += " ";
  }
  // AAA is third of all time, behind BBB and FFF, but first among today's games, hence "AAA3/1".
  EXPECT_EQ(places, "BBB1 FFF2 AAA3/1 CCC4/2 ");
  const auto latest = storage->latest(2);
  ASSERT_EQ(latest.size(), 2u);
  // The latest come newest first and by order of entering, not by rating: "f" went in last, "e"
  // just before it.
  EXPECT_EQ(latest[0].game.initials, "FFF");
  EXPECT_EQ(latest[1].game.initials, "EEE");
}

TEST_P(HallStorage, KeepsTextsAndBytesAsTheyCame) {
  // The length of 8 is given because the text would otherwise end at its zero byte, after "FAKE".
  // The bytes ff and fe are not valid UTF-8, so the body must be kept as bytes and not as text.
  const std::string body = std::string("FAKE\0\x01\xff\xfe", 8) + "\"'\\%_;--";
  // Pasted into a statement, this would end the quoted string and run on as SQL. It must come back
  // whole, which also shows that add() does not shorten initials.
  const std::string initials = "'); DROP TABLE entries; --<b>&";
  const hall::Added added = storage->add(submission(body, {won(1, 4, true, 1, initials)}));
  ASSERT_FALSE(added.duplicate);
  EXPECT_EQ(storage->recording(added.recording), body);
  EXPECT_EQ(storage->recordingSeed(added.recording), 4000000000u);
  EXPECT_FALSE(storage->recordingSeed(added.recording + 1));
  const auto table = storage->table({4, true, std::nullopt}, 10);
  ASSERT_EQ(table.size(), 1u);
  const hall::Entry& e = table[0];
  EXPECT_EQ(e.game.initials, initials);
  EXPECT_EQ(e.seed, 4000000000u);
  EXPECT_EQ(e.program, "1.2");
  EXPECT_EQ(e.received, "2026-12-25T10:00:00Z");
  EXPECT_EQ(e.game.rating, 1);
  EXPECT_EQ(e.game.cruisers, 200);
  EXPECT_EQ(e.game.years, 25);
  EXPECT_FLOAT_EQ(e.game.stardate, 3501.0f);
  EXPECT_TRUE(e.game.deflectors);
  EXPECT_FALSE(e.day);
}

TEST_P(HallStorage, TheSameRecordingFromManyWritersAtOnceIsEnteredOnce) {
  constexpr int kWriters = 8;
  std::vector<std::unique_ptr<hall::Storage>> writers;
  for (int i = 0; i < kWriters; ++i) writers.push_back(hall::openStorage(db->address));
  // Sized in advance, so each thread writes only its own element and nothing is reallocated
  // meanwhile. An element left at -1 fails the check for 10 or more below.
  std::vector<int> entered(kWriters, -1);
  std::vector<long> named(kWriters, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kWriters; ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      // Every writer sends the shared recording and one of its own.
      const auto shared = writers[i]->add(submission("shared", {won(1, 1, false, 5000)}));
      const auto own = writers[i]->add(
          submission("own " + std::to_string(i), {won(1, 3, false, 100 + i)}));
      // Two answers in one number: the units tell whether this writer entered the shared
      // recording, the tens whether its own went in. The one that entered both has 11, the others
      // 10.
      entered[i] = (shared.duplicate ? 0 : 1) + (own.duplicate ? 0 : 10);
      // A writer told that the recording is a duplicate, but given no entry for it, leaves -1.
      named[i] = shared.duplicate ? (shared.existing.empty() ? -1 : shared.existing[0].id)
                                  : shared.entries.at(0).id;
    });
  }
  for (auto& t : threads) t.join();
  int shared = 0;
  for (int e : entered) {
    EXPECT_GE(e, 10);
    // The last digit counts the writers that entered the shared recording; the sum must be one.
    shared += e % 10;
  }
  EXPECT_EQ(shared, 1);
  const auto one = storage->table({1, false, std::nullopt}, 100);
  ASSERT_EQ(one.size(), 1u);
  // Every writer that found it entered was told which entry it is.
  for (const long id : named) EXPECT_EQ(id, one[0].id);
  EXPECT_EQ(storage->table({3, false, std::nullopt}, 100).size(), static_cast<std::size_t>(kWriters));
}

// Runs statements on a database as they are, beside the storage; the rows of the last one, each
// as its columns joined by "|", the rows by " ".
std::string runSql(const std::string& kind, const std::string& address,
                   const std::vector<std::string>& statements) {
  // Failures are reported with EXPECT, since gtest's ASSERT macros need a function that returns
  // void. The remaining statements still run after one fails.
  std::string rows;
  if (kind == "sqlite") {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(address.c_str(), &db), SQLITE_OK);
    for (const std::string& statement : statements) {
      // Cleared before each statement, so only the rows of the last are returned.
      rows.clear();
      // Captures nothing, so that it converts to the plain function pointer SQLite calls for each
      // row; the text to add to comes through the void pointer.
      auto row = [](void* out, int n, char** values, char**) {
        auto& text = *static_cast<std::string*>(out);
        if (!text.empty()) text += " ";
        for (int i = 0; i < n; ++i) {
          // SQLite passes a NULL column as a null pointer, from which a string cannot be made; it
          // becomes empty text, the same as PQgetvalue gives for PostgreSQL.
          text += (i ? "|" : "") + std::string(values[i] ? values[i] : "");
        }
        // Anything but zero would make sqlite3_exec stop the query.
        return 0;
      };
      EXPECT_EQ(sqlite3_exec(db, statement.c_str(), row, &rows, nullptr), SQLITE_OK) << statement;
    }
    sqlite3_close(db);
    return rows;
  }
  PGconn* db = PQconnectdb(address.c_str());
  for (const std::string& statement : statements) {
    rows.clear();
    PGresult* r = PQexec(db, statement.c_str());
    const ExecStatusType status = PQresultStatus(r);
    // A statement that returns no rows ends with the first status, a SELECT with the second.
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << statement << PQerrorMessage(db);
    for (int i = 0; i < PQntuples(r); ++i) {
      if (!rows.empty()) rows += " ";
      for (int j = 0; j < PQnfields(r); ++j) {
        rows += (j ? "|" : "") + std::string(PQgetvalue(r, i, j));
      }
    }
    // Each result is the caller's to free, also that of a statement without rows.
    PQclear(r);
  }
  PQfinish(db);
  return rows;
}

// The statements that make the schema of an older server, up to its step `last`.
std::vector<std::string> stepsUpTo(const std::string& kind, int last) {
  // Comes first because each step below records its version in this table.
  std::vector<std::string> steps = {
      "CREATE TABLE hall_schema (version INTEGER PRIMARY KEY, applied TEXT NOT NULL)"};
  for (const hall::Migration& m : hall::migrations()) {
    // Relies on the migrations being in ascending order: the first one past `last` ends the list.
    if (m.version > last) break;
    steps.push_back(kind == "sqlite" ? m.sqlite : m.postgres);
    // Without this row, migrate() would have no record that the step was already made.
    steps.push_back("INSERT INTO hall_schema VALUES (" + std::to_string(m.version) + ", 'then')");
  }
  return steps;
}

TEST_P(HallStorage, BringsAnOlderSchemaUpToDateAndKeepsWhatItHeld) {
  // A database left by an older server, at the first step of the schema, with a recording in it.
  hall_testing::TestDatabase older(GetParam());
  std::vector<std::string> steps = stepsUpTo(GetParam(), 1);
  steps.push_back("INSERT INTO recordings (hash, body, program, seed, received) VALUES ('h', "
                  "'old', '1.2', 5, 'then')");
  // The old schema must be in place before the storage opens the database and migrates it.
  runSql(GetParam(), older.address, steps);
  const auto upgraded = hall::openStorage(older.address);
  upgraded->migrate();
  EXPECT_EQ(upgraded->schemaVersion(), hall::migrations().back().version);
  // The row inserted by hand is the first in its table, so its id is 1.
  EXPECT_EQ(upgraded->recording(1), "old");
  const hall::Added added = upgraded->add(submission("new", {won(1, 1, false, 10)}));
  EXPECT_FALSE(added.duplicate);
  EXPECT_EQ(upgraded->table({1, false, std::nullopt}, 10).size(), 1u);
}

TEST_P(HallStorage, TellsTheKeysMadeBeforeFromThoseOfThePlayAndCutsLongInitials) {
  // The entries of a server of before: keys made from the recording's labels, initials as typed.
  hall_testing::TestDatabase older(GetParam());
  std::vector<std::string> steps = stepsUpTo(GetParam(), 3);
  steps.push_back("INSERT INTO recordings (hash, body, program, seed, received) VALUES ('h', "
                  "'old', '0.1-evil', 5, 'then')");
  // Ten letters, then five letters of two bytes each, then two. The cut must count letters and not
  // bytes: three of the second are six bytes, and a cut at three bytes would split a letter.
  const char* typed[] = {"WWWWWWWWWW", "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f\xc3\xa9", "AB"};
  for (int i = 0; i < 3; ++i) {
    // The ratings run 900, 899, 898, so the table lists the entries in the order they are typed
    // above.
    steps.push_back("INSERT INTO entries (recording, game_key, game, initials, level, deflectors, "
                    "rating, cruisers, years, stardate) VALUES (1, 'old-" + std::to_string(i) +
                    "', 1, '" + typed[i] + "', 2, 0, " + std::to_string(900 - i) +
                    ", 10, 20, 3500)");
  }
  runSql(GetParam(), older.address, steps);
  const auto upgraded = hall::openStorage(older.address);
  upgraded->migrate();
  std::string initials;
  for (const hall::Entry& e : upgraded->table({2, false, std::nullopt}, 10)) {
    initials += e.game.initials + " ";
  }
  // The blank after \x9c also ends the escape; with "AB" directly behind it, the letters would be
  // read as more hex digits.
  EXPECT_EQ(initials, "WWW \xc3\x84\xc3\x96\xc3\x9c AB ");
  const hall::Added added = upgraded->add(submission("new", {won(1, 2, false, 10)}));
  ASSERT_EQ(added.entries.size(), 1u);
  // Read straight from the database: the three older entries keep their keys and are marked 1,
  // while the one added after the upgrade is marked 2.
  EXPECT_EQ(runSql(GetParam(), older.address,
                   {"SELECT game_key, key_version FROM entries ORDER BY id"}),
            "old-0|1 old-1|1 old-2|1 " + added.entries[0].game.key + "|2");
}

// The parameter is both the kind of database and the end of the test's name, so it may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, HallStorage, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& param) { return param.param; });

}  // namespace
