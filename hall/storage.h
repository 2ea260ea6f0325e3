// The hall's storage: the recordings it has taken and the won games entered from them, behind
// one interface with two backends, SQLite (a file, the default) and PostgreSQL (a shared
// installation). Each backend makes and migrates its own schema at start, in numbered steps,
// and every statement it runs is prepared, with the request's values bound as parameters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "failure/failure.h"

namespace hall {

// A storage failure: the failure number and what the database said.
class StorageFailure : public failure::Failure {
 public:
  StorageFailure(int number, std::string detail) : Failure(number), detail_(std::move(detail)) {}
  const std::string& detail() const noexcept { return detail_; }

 private:
  std::string detail_;
};

// The database cannot be reached just now (down, restarting, no connection left): the request
// may be tried again shortly.
class StorageUnavailable : public StorageFailure {
 public:
  explicit StorageUnavailable(std::string detail)
      : StorageFailure(failure::kDiskNotReady, std::move(detail)) {}
};

// A won game as a recording brings it.
struct WonGame {
  int number = 0;  // its place in the sitting, 1 for the first
  std::string initials;
  int level = 0;
  bool deflectors = false;
  long rating = 0;
  int cruisers = 0;
  int years = 0;
  float stardate = 0;
  // What makes the game itself one (what was played: the rules, the seed, the day of a daily
  // galaxy and the keys up to its end), hashed: the same game in a longer recording of its
  // sitting, or sent again under another label, has the same key.
  std::string key;
};

// A verified recording with its won games, as it is offered to the storage.
struct Submission {
  std::string hash;  // SHA-256 of the body, in hex: the same recording twice is one
  std::string body;
  std::string program;  // the version of the program that verified it (the hall's own)
  std::uint32_t seed = 0;
  // The day of the daily tables that its games enter: the recording's daily day when it was
  // received on that day, otherwise none (all-time tables only).
  std::optional<std::string> day;
  std::string received;  // UTC, YYYY-MM-DDTHH:MM:SSZ
  std::vector<WonGame> games;
};

// A game in the hall.
struct Entry {
  long id = 0;
  long recording = 0;
  WonGame game;
  std::uint32_t seed = 0;
  std::optional<std::string> day;
  std::string program;
  std::string received;
};

// One table: a level, with or without deflector screens, of one day or of all time.
struct TableKey {
  int level = 0;
  bool deflectors = false;
  std::optional<std::string> day;  // none: the all-time table
};

struct Added {
  // Nothing was added: the recording, or every game of it, is in the hall already.
  bool duplicate = false;
  long recording = 0;
  // The entries made, one per game of the submission that was not in the hall yet (a longer
  // recording of the same sitting brings its earlier games again).
  std::vector<Entry> entries;
  // The games of the submission that were in the hall already, as the entries they are there
  // (for a recording that is in the hall already, its games; those of the recording itself
  // when none of them is found by its key).
  std::vector<Entry> existing;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Makes the schema or brings it to the newest version; safe with several servers at once.
  virtual void migrate() = 0;
  virtual int schemaVersion() = 0;
  // Enters the recording and its new games in one transaction: all of it or none of it.
  virtual Added add(const Submission& submission) = 0;
  // The entry's place in the table, from 1: higher ratings first, the earlier entry first
  // among equal ones.
  virtual long place(const TableKey& table, const Entry& entry) = 0;
  virtual std::vector<Entry> table(const TableKey& table, int most) = 0;
  virtual std::vector<Entry> latest(int most) = 0;
  virtual std::optional<std::string> recording(long id) = 0;
  // The seed of a recording, without its body; none when there is no such recording.
  virtual std::optional<std::uint32_t> recordingSeed(long id) = 0;
};

// The storage that DB names: a postgresql:// or postgres:// URL (or "host=... dbname=..."
// connection string starting with "postgresql:"), otherwise the path of a SQLite file, made when
// missing.
std::unique_ptr<Storage> openStorage(const std::string& db);

// Copies the SQLite database at db into file, made anew, while servers go on reading and writing
// it: the copy is the database as one moment left it, and it replaces an earlier file of that
// name only once it is whole. A PostgreSQL database is refused (its own tools copy it).
void backupDatabase(const std::string& db, const std::string& file);

// The schema's steps, shared by both backends apart from their types.
struct Migration {
  int version;
  const char* sqlite;
  const char* postgres;
};
const std::vector<Migration>& migrations();

}  // namespace hall
