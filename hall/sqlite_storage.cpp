// The SQLite backend: one connection, used by one request at a time, in write-ahead mode so
// that readers of another process never wait for a writer.
#include <sqlite3.h>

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
  Statement(sqlite3* db, const std::string& text) : db_(db) {
    if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
      fail();
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(long long value) {
    check(sqlite3_bind_int64(stmt_, ++index_, value));
    return *this;
  }
  Statement& bind(const std::string& text) {
    check(sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(const std::optional<std::string>& text) {
    if (!text) {
      check(sqlite3_bind_null(stmt_, ++index_));
      return *this;
    }
    return bind(*text);
  }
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
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail();
  }
  // Runs the statement to its end (a RETURNING statement writes its row only then).
  void finish() {
    while (step()) {
    }
  }
  long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::optional<std::string> text(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
    const void* bytes = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail();
  }
  [[noreturn]] void fail() {
    const int code = sqlite3_errcode(db_);
    const std::string message = sqlite3_errmsg(db_);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) throw StorageUnavailable(message);
    throw StorageFailure(kDeviceIoError, message);
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int index_ = 0;
};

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

class SqliteStorage : public Storage {
 public:
  explicit SqliteStorage(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                 SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StorageFailure(failure::kPathFileAccessError, path + ": " + message);
    }
    // A writer of another process holds the file for a moment at most.
    sqlite3_busy_timeout(db_, 5000);
    run("PRAGMA journal_mode=WAL");
    run("PRAGMA foreign_keys=ON");
    run("PRAGMA synchronous=FULL");
  }
  ~SqliteStorage() override { sqlite3_close(db_); }

  void migrate() override {
    std::lock_guard lock(mutex_);
    run("BEGIN IMMEDIATE");
    try {
      run("CREATE TABLE IF NOT EXISTS hall_schema (version INTEGER PRIMARY KEY, applied TEXT "
          "NOT NULL)");
      const int have = versionLocked();
      for (const Migration& m : migrations()) {
        if (m.version <= have) continue;
        run(m.sqlite);
        Statement(db_, "INSERT INTO hall_schema (version, applied) VALUES (?, "
                       "strftime('%Y-%m-%dT%H:%M:%SZ','now'))")
            .bind(static_cast<long long>(m.version))
            .step();
      }
      run("COMMIT");
    } catch (...) {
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
    if (t.day) q.bind(*t.day);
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
    if (t.day) q.bind(*t.day);
    q.bind(static_cast<long long>(most));
    std::vector<Entry> rows;
    while (q.step()) rows.push_back(readEntry(q));
    return rows;
  }

  std::vector<Entry> latest(int most) override {
    std::lock_guard lock(mutex_);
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
  int versionLocked() {
    Statement has(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'hall_schema'");
    has.step();
    if (has.integer(0) == 0) return 0;
    Statement q(db_, "SELECT coalesce(max(version), 0) FROM hall_schema");
    q.step();
    return static_cast<int>(q.integer(0));
  }

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Storage> openSqlite(const std::string& path) {
  return std::make_unique<SqliteStorage>(path);
}

}  // namespace hall
