// The SQLite backend: one connection, used by one request at a time, in write-ahead mode so
// that readers of another process never wait for a writer.
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "hall/sql.h"
#include "hall/storage_backends.h"

namespace hall {

namespace {

using failure::kDeviceIoError;

// One prepared statement, finalized when it goes.
class Statement {
 public:
  // When preparing fails SQLite leaves stmt_ null, so nothing is lost though the destructor does
  // not run after a throw here.
  Statement(sqlite3* db, const std::string& text) : db_(db) {
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
      fail();
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Each bind fills the next placeholder, and SQLite counts them from 1. Calls must therefore
  // follow the order of the question marks in the text.
  Statement& bind(long long value) {
    check(sqlite3_bind_int64(stmt_, ++index_, value));
    return *this;
  }
  Statement& bind(const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may go before the
    // statement is run.
    check(sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(const std::optional<std::string>& text) {
    if (!text) {
      check(sqlite3_bind_null(stmt_, ++index_));
      return *this;
    }
    // The string overload raises the index itself, so it must not be raised here too.
    return bind(*text);
  }
  // Has a name of its own because a std::string given to bind is stored as text.
  Statement& bindBlob(const std::string& bytes) {
    check(sqlite3_bind_blob(stmt_, ++index_, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(double value) {
    check(sqlite3_bind_double(stmt_, ++index_, value));
    return *this;
  }
  // True while there is a row to read.
  bool step() {
    // An error throws, so false means only that the statement has run to its end.
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
  }
  // Runs the statement to its end (a RETURNING statement writes its row only then).
  void finish() {
    // A writing statement left at its row is still in progress, and SQLite would refuse the
    // COMMIT.
    while (step()) {
    }
  }
  // Columns count from 0, unlike placeholders. A NULL reads as 0 here, so only text() can tell it
  // apart.
  long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::optional<std::string> text(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    // Serves text and blobs alike. The length comes from SQLite and not from a closing zero, so
    // zero bytes inside a recording are kept.
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() {
    // Code and message belong to the connection and are overwritten by its next call, so both are
    // read first. A busy or locked database may be free later and becomes StorageUnavailable,
    // which the hall answers with 503.
    const int code = sqlite3_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw StorageUnavailable(message);
    throw StorageFailure(kDeviceIoError, message);
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int index_ = 0;
};

// The numbers are positions in sql::kEntryColumns, so a change to that list must be made here too.
// The list has no game key, so e.game.key is not filled.
Entry readEntry(const Statement& row) {
  Entry e;
  e.id = static_cast<long>(row.integer(0));
  e.recording = static_cast<long>(row.integer(1));
  e.game.number = static_cast<int>(row.integer(2));
  e.game.initials = row.text(3).value_or("");
  e.game.level = static_cast<int>(row.integer(4));
  e.game.deflectors = row.integer(5) != 0;
  e.game.rating = static_cast<long>(row.integer(6));
  e.game.cruisers = static_cast<int>(row.integer(7));
  e.game.years = static_cast<int>(row.integer(8));
  e.game.stardate = static_cast<float>(row.real(9));
  e.day = row.text(10);
  e.seed = static_cast<std::uint32_t>(row.integer(11));
  e.program = row.text(12).value_or("");
  e.received = row.text(13).value_or("");
  return e;
}

// The user this process runs as, by name.
std::string userName() {
  const uid_t uid = ::geteuid();
  if (const passwd* user = ::getpwuid(uid)) return user->pw_name;
  return "number " + std::to_string(uid);
}

// Why this process's user cannot keep a database at path, and what to do, when it cannot: SQLite
// says no more than "unable to open database file". The database's folder must be reachable and
// writable, since its journal is made beside it. The option is the one that named the path: --db,
// or --backup for a copy.
std::optional<std::string> cannotKeep(const std::string& path,
                                      const std::string& option = "--db") {
  namespace fs = std::filesystem;
  const std::string what = option == "--backup" ? "copy" : "database";
  std::error_code error;
  const fs::path file = fs::absolute(path, error);
  if (error) return std::nullopt;
  const std::string folder = file.parent_path().string();
  const std::string user = "user " + userName();
  fs::path way;
  for (const fs::path& part : file.parent_path()) {
    way /= part;
    if (::access(way.c_str(), X_OK) == 0) continue;
    if (errno == ENOENT || errno == ENOTDIR) {
      return "there is no folder " + way.string() + " for the " + what + ": make it, or give " +
             option + " a file in a folder that exists";
    }
    return user + " cannot enter " + way.string() + ", on the way to the " + what + "'s folder " +
           folder + ": give " + option + " a file in a folder that " + user +
           " can reach and write, or let " + user + " enter " + way.string();
  }
  if (::access(folder.c_str(), W_OK) != 0) {
    return user + " cannot write the folder " + folder +
           ", where the " + what + " and its journal are kept: give " + option +
           " a file in a folder that " + user + " can write, or make " + folder + " writable for " +
           user;
  }
  if (::access(file.c_str(), F_OK) == 0 && ::access(file.c_str(), R_OK | W_OK) != 0) {
    return user + " cannot write this " + what + ": give " + option + " a file that " + user +
           " can write, or make this one writable for " + user;
  }
  return std::nullopt;
}

class SqliteStorage : public Storage {
 public:
  explicit SqliteStorage(const std::string& path) {
    try {
      if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                   SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        throw StorageFailure(failure::kPathFileAccessError,
                             db_ ? sqlite3_errmsg(db_) : "out of memory");
      }
      // A writer of another process holds the file for a moment at most.
      sqlite3_busy_timeout(db_, 5000);
      run("PRAGMA journal_mode=WAL");
      run("PRAGMA foreign_keys=ON");
      run("PRAGMA synchronous=FULL");
      // A file that the user may only read is opened for reading alone, without a word.
      if (sqlite3_db_readonly(db_, "main") == 1) {
        throw StorageFailure(failure::kPathFileAccessError, "the database can only be read");
      }
    } catch (const StorageFailure&) {
      sqlite3_close(db_);
      if (auto cause = cannotKeep(path)) throw StorageFailure(failure::kPathFileAccessError, *cause);
      throw;
    }
  }
  ~SqliteStorage() override { sqlite3_close(db_); }

  void migrate() override {
    std::lock_guard lock(mutex_);
    // Takes the write lock at once. If two halls start together, the second waits here and then
    // reads the version the first has left, so no step is applied twice.
    run("BEGIN IMMEDIATE");
    try {
      run("CREATE TABLE IF NOT EXISTS hall_schema (version INTEGER PRIMARY KEY, applied TEXT "
          "NOT NULL)");
      const int have = versionLocked();
      for (const Migration& m : migrations()) {
        // With version 2 in place, steps 1 and 2 are passed over and 3 is run. The list must be in
        // rising order for the versions to be applied in turn.
        if (m.version <= have) continue;
        run(m.sqlite);
        Statement(db_, "INSERT INTO hall_schema (version, applied) VALUES (?, "
                       "strftime('%Y-%m-%dT%H:%M:%SZ','now'))")
            .bind(static_cast<long long>(m.version))
            .step();
      }
      run("COMMIT");
    } catch (...) {
      // Called directly and its result ignored: run() could throw and hide the first error, and
      // SQLite may have rolled back already.
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  int schemaVersion() override {
    std::lock_guard lock(mutex_);
    return versionLocked();
  }

  Added add(const Submission& sub) override {
    std::lock_guard lock(mutex_);
    Added added;
    run("BEGIN IMMEDIATE");
    try {
      Statement insert(db_,
                       "INSERT INTO recordings (hash, body, program, seed, day, received) VALUES "
                       "(?, ?, ?, ?, ?, ?) ON CONFLICT (hash) DO NOTHING RETURNING id");
      insert.bind(sub.hash).bindBlob(sub.body).bind(sub.program);
      insert.bind(static_cast<long long>(sub.seed)).bind(sub.day).bind(sub.received);
      if (!insert.step()) {
        added.duplicate = true;
        added.existing = existingLocked(sub);
        run("ROLLBACK");
        return added;
      }
      added.recording = static_cast<long>(insert.integer(0));
      insert.finish();
      for (const WonGame& game : sub.games) {
        Statement entry(db_,
                        std::string("INSERT INTO entries (recording, game_key, key_version, game, "
                                    "initials, level, deflectors, rating, cruisers, years, "
                                    "stardate, day) VALUES (?, ?, ") +
                            sql::kKeyVersion +
                            ", ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (game_key) DO NOTHING "
                            "RETURNING id");
        entry.bind(static_cast<long long>(added.recording)).bind(game.key);
        entry.bind(static_cast<long long>(game.number)).bind(game.initials);
        entry.bind(static_cast<long long>(game.level)).bind(game.deflectors ? 1LL : 0LL);
        entry.bind(static_cast<long long>(game.rating)).bind(static_cast<long long>(game.cruisers));
        entry.bind(static_cast<long long>(game.years)).bind(static_cast<double>(game.stardate));
        entry.bind(sub.day);
        if (!entry.step()) {
          if (auto there = entryByKeyLocked(game.key)) added.existing.push_back(std::move(*there));
          continue;
        }
        Entry e{static_cast<long>(entry.integer(0)), added.recording, game, sub.seed, sub.day,
                sub.program, sub.received};
        entry.finish();
        added.entries.push_back(std::move(e));
      }
      if (added.entries.empty() && !sub.games.empty()) {
        run("ROLLBACK");
        return Added{true, 0, {}, std::move(added.existing)};
      }
      run("COMMIT");
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return added;
  }

  // The place is one more than the number of entries ahead: those with a higher rating, or with
  // the same rating and a lower id. With ratings 900, 800 and 800, the later 800 has two ahead and
  // is third. This must agree with the order in table().
  long place(const TableKey& t, const Entry& e) override {
    std::lock_guard lock(mutex_);
    std::string text =
        "SELECT count(*) FROM entries WHERE level = ? AND deflectors = ? AND (rating > ? OR "
        "(rating = ? AND id < ?))";
    if (t.day) text += " AND day = ?";
    Statement q(db_, text);
    q.bind(static_cast<long long>(t.level)).bind(t.deflectors ? 1LL : 0LL);
    q.bind(static_cast<long long>(e.game.rating)).bind(static_cast<long long>(e.game.rating));
    q.bind(static_cast<long long>(e.id));
    // The day's placeholder was added at the end of the text, so it is bound last.
    if (t.day) q.bind(*t.day);
    // A count gives one row even when nothing matches, so the result needs no test.
    q.step();
    return static_cast<long>(q.integer(0)) + 1;
  }

  std::vector<Entry> table(const TableKey& t, int most) override {
    std::lock_guard lock(mutex_);
    std::string text = std::string("SELECT ") + sql::kEntryColumns +
                       "WHERE e.level = ? AND e.deflectors = ?";
    if (t.day) text += " AND e.day = ?";
    text += " ORDER BY e.rating DESC, e.id LIMIT ?";
    Statement q(db_, text);
    q.bind(static_cast<long long>(t.level)).bind(t.deflectors ? 1LL : 0LL);
    // Here the day stands before the LIMIT, and is bound before it.
    if (t.day) q.bind(*t.day);
    q.bind(static_cast<long long>(most));
    std::vector<Entry> rows;
    while (q.step()) rows.push_back(readEntry(q));
    return rows;
  }

  std::vector<Entry> latest(int most) override {
    std::lock_guard lock(mutex_);
    // Ids serve as the order of arrival, the highest being the newest.
    Statement q(db_, std::string("SELECT ") + sql::kEntryColumns + "ORDER BY e.id DESC LIMIT ?");
    q.bind(static_cast<long long>(most));
    std::vector<Entry> rows;
    while (q.step()) rows.push_back(readEntry(q));
    return rows;
  }

  std::optional<std::string> recording(long id) override {
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT body FROM recordings WHERE id = ?");
    q.bind(static_cast<long long>(id));
    // An unknown id gives nothing, which the routes turn into 404.
    if (!q.step()) return std::nullopt;
    return q.text(0).value_or("");
  }

  std::optional<std::uint32_t> recordingSeed(long id) override {
    std::lock_guard lock(mutex_);
    Statement q(db_, "SELECT seed FROM recordings WHERE id = ?");
    q.bind(static_cast<long long>(id));
    if (!q.step()) return std::nullopt;
    return static_cast<std::uint32_t>(q.integer(0));
  }

 private:
  std::optional<Entry> entryByKeyLocked(const std::string& key) {
    Statement q(db_, std::string("SELECT ") + sql::kEntryColumns + "WHERE e.game_key = ?");
    q.bind(key);
    if (!q.step()) return std::nullopt;
    return readEntry(q);
  }
  // The entries that a submission already in the hall is: its games by their keys, or else
  // those of the recording of the same bytes (entered when its keys were made another way).
  std::vector<Entry> existingLocked(const Submission& sub) {
    std::vector<Entry> there;
    for (const WonGame& game : sub.games) {
      if (auto e = entryByKeyLocked(game.key)) there.push_back(std::move(*e));
    }
    if (!there.empty()) return there;
    Statement q(db_,
                std::string("SELECT ") + sql::kEntryColumns + "WHERE r.hash = ? ORDER BY e.id");
    q.bind(sub.hash);
    while (q.step()) there.push_back(readEntry(q));
    return there;
  }

  void run(const std::string& text) {
    Statement s(db_, text);
    while (s.step()) {
    }
  }
  // The caller must hold mutex_ already. It cannot be locked twice by one thread, which is why
  // migrate() calls this and not schemaVersion().
  int versionLocked() {
    // In a new database the table is not there, and a query that names it would fail to prepare;
    // that case is version 0.
    Statement has(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'hall_schema'");
    has.step();
    if (has.integer(0) == 0) return 0;
    Statement q(db_, "SELECT coalesce(max(version), 0) FROM hall_schema");
    q.step();
    return static_cast<int>(q.integer(0));
  }

  // Held for the whole of each public method. The threads share one connection, and a transaction
  // belongs to the connection, so without it the statements of one request could fall inside
  // another's transaction.
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

// Throws StorageFailure when the file cannot be opened. The tables are there only after migrate().
std::unique_ptr<Storage> openSqlite(const std::string& path) {
  return std::make_unique<SqliteStorage>(path);
}

namespace {

// A connection of the copy, closed when it goes.
struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { sqlite3_close(db); }
  std::string message() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
};

[[noreturn]] void refuse(const std::string& detail) {
  throw StorageFailure(failure::kPathFileAccessError, detail);
}

// The copy in the making, beside the file it becomes; removed unless it is put in place.
struct Draft {
  std::string path;
  bool placed = false;
  ~Draft() {
    if (placed || path.empty()) return;
    ::unlink(path.c_str());
    ::unlink((path + "-journal").c_str());
  }
};

void syncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void backupDatabase(const std::string& db, const std::string& file) {
  if (db.starts_with("postgresql:") || db.starts_with("postgres:")) {
    refuse("--backup copies a SQLite database; a PostgreSQL one is copied by its own tools: "
           "pg_dump --format=custom --file=FILE DATABASE, and pg_restore puts it back "
           "(zelmo-hall(6))");
  }
  struct stat source {};
  if (::stat(db.c_str(), &source) != 0) {
    const int error = errno;
    if (error == ENOENT) refuse("there is no database " + db);
    refuse(db + ": " + cannotKeep(db).value_or(std::strerror(error)));
  }
  if (!S_ISREG(source.st_mode)) refuse(db + " is not a database file");
  struct stat there {};
  if (::stat(file.c_str(), &there) == 0 && there.st_dev == source.st_dev &&
      there.st_ino == source.st_ino) {
    refuse(file + " is the database itself: give --backup another file");
  }

  // The source is read in one transaction of its own, so the copy is the database as one
  // moment left it, whatever the servers write meanwhile (in write-ahead mode a reader holds
  // no writer back).
  Connection from;
  if (sqlite3_open_v2(db.c_str(), &from.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    refuse(db + ": " + cannotKeep(db).value_or(from.message()));
  }
  sqlite3_busy_timeout(from.db, 5000);
  {
    sqlite3_stmt* q = nullptr;
    const bool hall =
        sqlite3_prepare_v2(from.db, "SELECT count(*) FROM sqlite_master WHERE name = 'hall_schema'",
                           -1, &q, nullptr) == SQLITE_OK &&
        sqlite3_step(q) == SQLITE_ROW && sqlite3_column_int(q, 0) == 1;
    const std::string message = from.message();
    sqlite3_finalize(q);
    if (!hall) {
      refuse(db + " is not a hall's database" +
             (sqlite3_errcode(from.db) == SQLITE_OK ? std::string() : ": " + message));
    }
  }

  // Made anew: a whole copy beside the file, put in its place once it is complete and on disk,
  // so that an earlier copy of that name is replaced only by a whole one.
  Draft draft{file + ".new-XXXXXX"};
  const int fd = ::mkstemp(draft.path.data());
  if (fd < 0) {
    const int error = errno;
    draft.path.clear();
    refuse(file + ": " + cannotKeep(file, "--backup").value_or(std::strerror(error)));
  }
  ::close(fd);
  Connection to;
  if (sqlite3_open_v2(draft.path.c_str(), &to.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    refuse(file + ": " + to.message());
  }
  sqlite3_busy_timeout(to.db, 5000);
  sqlite3_backup* copy = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (copy == nullptr) refuse("cannot copy " + db + ": " + to.message());
  int rc = SQLITE_OK;
  // Every page in one step; a writer that holds the source for a moment is waited for.
  for (int tries = 0; tries < 50; ++tries) {
    rc = sqlite3_backup_step(copy, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    sqlite3_sleep(100);
  }
  sqlite3_backup_finish(copy);
  if (rc != SQLITE_DONE) {
    refuse("cannot copy " + db + ": " +
           (sqlite3_errcode(to.db) != SQLITE_OK ? to.message() : sqlite3_errstr(rc)));
  }
  // The copy is one file, with no journal beside it: a server that opens it makes its own.
  if (sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    refuse("cannot copy " + db + ": " + to.message());
  }
  if (sqlite3_close(to.db) != SQLITE_OK) refuse("cannot copy " + db + ": " + to.message());
  to.db = nullptr;
  syncPath(draft.path, O_RDONLY);

  // What SQLite kept beside the file replaced belongs to it, and a journal of it would be played
  // into the copy.
  for (const char* beside : {"-journal", "-wal", "-shm"}) ::unlink((file + beside).c_str());
  if (::rename(draft.path.c_str(), file.c_str()) != 0) {
    const int error = errno;
    refuse(file + ": " + cannotKeep(file, "--backup").value_or(std::strerror(error)));
  }
  draft.placed = true;
  const auto folder = std::filesystem::absolute(file).parent_path();
  syncPath(folder.string(), O_RDONLY | O_DIRECTORY);
}

}  // namespace hall
