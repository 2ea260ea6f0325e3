// The PostgreSQL backend, through libpq: a few connections, each lent to one request at a time,
// every statement prepared on each connection once. A connection that the server dropped (a
// restart, a failover), or whose server no longer takes writes (a standby, a primary set
// read-only), is made again at its next use, to the read-write host of the address's list;
// until one answers, requests are told that the storage is unavailable, and they may try again.
// A transaction is answered as entered only when its COMMIT was answered without a doubt: a
// COMMIT cut off, or one whose wait for the synchronous standby was cancelled, is unavailable,
// and the game sent again finds its entry there if the commit was kept after all.
#include <libpq-fe.h>

#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "hall/sql.h"
#include "hall/storage_backends.h"

namespace hall {

namespace {

using failure::kDeviceIoError;

// A migration of several servers at once is one at a time under this lock.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(2026122501)";

// A statement and the name it is prepared under. Connection::prepareAll registers the pair with
// the server, and the storage methods later run it through exec by that name, so a name changed
// here must be changed there too.
struct Prepared {
  const char* name;
  std::string text;
};

// Every statement but the schema's steps, prepared on each connection.
const std::vector<Prepared>& statements() {
  static const std::vector<Prepared> list = {
      {"insert_recording",
       "INSERT INTO recordings (hash, body, program, seed, day, received) VALUES "
       "($1, $2, $3, $4, $5, $6) ON CONFLICT (hash) DO NOTHING RETURNING id"},
      {"insert_entry",
       std::string("INSERT INTO entries (recording, game_key, key_version, game, initials, "
                   "level, deflectors, rating, cruisers, years, stardate, day) VALUES ($1, $2, ") +
           sql::kKeyVersion +
           ", $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT (game_key) DO NOTHING RETURNING "
           "id"},
      {"entry_by_key", std::string("SELECT ") + sql::kEntryColumns + "WHERE e.game_key = $1"},
      {"entries_by_hash",
       std::string("SELECT ") + sql::kEntryColumns + "WHERE r.hash = $1 ORDER BY e.id"},
      {"recording_seed", "SELECT seed FROM recordings WHERE id = $1"},
      {"place_all",
       "SELECT count(*) FROM entries WHERE level = $1 AND deflectors = $2 AND (rating > $3 OR "
       "(rating = $3 AND id < $4))"},
      {"place_day",
       "SELECT count(*) FROM entries WHERE level = $1 AND deflectors = $2 AND (rating > $3 OR "
       "(rating = $3 AND id < $4)) AND day = $5"},
      {"table_all", std::string("SELECT ") + sql::kEntryColumns +
                        "WHERE e.level = $1 AND e.deflectors = $2 ORDER BY e.rating DESC, e.id "
                        "LIMIT $3"},
      {"table_day", std::string("SELECT ") + sql::kEntryColumns +
                        "WHERE e.level = $1 AND e.deflectors = $2 AND e.day = $3 ORDER BY "
                        "e.rating DESC, e.id LIMIT $4"},
      {"latest", std::string("SELECT ") + sql::kEntryColumns + "ORDER BY e.id DESC LIMIT $1"},
      {"recording", "SELECT body FROM recordings WHERE id = $1"},
  };
  return list;
}

// A result, cleared when it goes.
class Result {
 public:
  // Takes ownership of the result. A null one is allowed, since PQclear ignores it; the move
  // constructor relies on that when it leaves null behind.
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int rows() const { return PQntuples(r_); }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string text(int row, int col) const {
    // The length is passed along because a recording's body may hold zero bytes, which would end a
    // plain C string early.
    return std::string(PQgetvalue(r_, row, col),
                       static_cast<std::size_t>(PQgetlength(r_, row, col)));
  }
  std::optional<std::string> maybe(int row, int col) const {
    if (null(row, col)) return std::nullopt;
    return text(row, col);
  }
  // Only for columns that are not NULL and come in text format: a NULL reads as an empty string,
  // on which stoll throws.
  long long integer(int row, int col) const { return std::stoll(text(row, col)); }

 private:
  PGresult* r_;
};

// The values of one statement, as text (and the recording's body as bytes).
class Params {
 public:
  // The three vectors grow together, one element per parameter, so index 0 belongs to $1. The
  // order of the add calls is thus the order of the placeholders.
  Params& add(std::string text) {
    texts_.push_back(std::move(text));
    present_.push_back(true);
    binary_.push_back(0);
    return *this;
  }
  Params& add(long long value) { return add(std::to_string(value)); }
  Params& add(const std::optional<std::string>& text) {
    if (text) return add(*text);
    // A missing value still takes up a place, or the parameters after it would move down by one.
    // values() turns it into a null pointer, which libpq sends as SQL NULL.
    texts_.emplace_back();
    present_.push_back(false);
    binary_.push_back(0);
    return *this;
  }
  Params& addBytes(const std::string& bytes) {
    add(bytes);
    // Marks the value just added as binary, so the server takes the bytes as they are instead of
    // parsing them as bytea text.
    binary_.back() = 1;
    return *this;
  }
  int count() const { return static_cast<int>(texts_.size()); }
  // The pointers lead into texts_, so this object must outlive the libpq call and take no more
  // values before it.
  std::vector<const char*> values() const {
    std::vector<const char*> v;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      v.push_back(present_[i] ? texts_[i].data() : nullptr);
    }
    return v;
  }
  std::vector<int> lengths() const {
    std::vector<int> v;
    for (const std::string& t : texts_) v.push_back(static_cast<int>(t.size()));
    return v;
  }
  const int* formats() const { return binary_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<bool> present_;
  std::vector<int> binary_;
};

// Whether a failed statement may succeed when tried again: the connection or the server is
// gone or going, or the server is short of resources.
bool passing(PGconn* conn, const char* state) {
  // A broken connection counts as passing whatever the error code says, and so does an error that
  // brought no code.
  if (PQstatus(conn) != CONNECTION_OK) return true;
  if (state == nullptr) return true;
  const std::string s = state;
  // The codes are SQLSTATEs, mostly matched by class: 08 is the connection, 53 is resources, 57P
  // is a server shutting down or starting. So 57P01 may be tried again, but 57014, a cancelled
  // query, may not. 40001 and 40P01 are a serialization failure and a deadlock, where a repeat can
  // succeed.
  return s.starts_with("08") || s.starts_with("53") || s.starts_with("57P") || s == "40001" ||
         s == "40P01";
}

// read_only_sql_transaction: the server is a standby, or a primary that was set read-only to
// hand over to its standby. Another host of the list may be the one that takes writes now.
constexpr const char* kReadOnly = "25006";

// The connection is of no more use where it is: lost, or on a server that takes no writes. It is
// made again at its next use; nothing of the transaction it held was kept, unless the statement
// was its COMMIT.
class Lost : public StorageUnavailable {
 public:
  using StorageUnavailable::StorageUnavailable;
};

// What libpq is told beside the address, before it, so that the address's own settings win:
// the hall writes, so of the hosts of a list it takes the one that takes writes; a host that
// does not answer is given up after a few seconds, and a peer that vanished without closing its
// connections (a machine that went down) after some 11 s of silence.
constexpr const char* kDefaultKeys[] = {"connect_timeout",    "application_name",
                                        "target_session_attrs", "keepalives_idle",
                                        "keepalives_interval", "keepalives_count"};
constexpr const char* kDefaultValues[] = {"3", "zelmo-hall", "read-write", "5", "2", "3"};

class Connection {
 public:
  explicit Connection(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  ~Connection() {
    if (conn_ != nullptr) PQfinish(conn_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects, or connects again after a lost connection, and prepares the statements.
  void ready(bool prepare) {
    if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
      if (prepare && !prepared_) prepareAll();
      return;
    }
    drop();
    std::vector<const char*> keys(std::begin(kDefaultKeys), std::end(kDefaultKeys));
    std::vector<const char*> values(std::begin(kDefaultValues), std::end(kDefaultValues));
    keys.push_back("dbname");
    values.push_back(conninfo_.c_str());
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (conn_ == nullptr) throw StorageUnavailable("out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string message = PQerrorMessage(conn_);
      drop();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      throw StorageUnavailable(message);
    }
    // The server's notices ("already exists, skipping") are for a person at a console; its
    // warnings are counted, for the COMMIT that brings one.
    PQsetNoticeReceiver(
        conn_,
        [](void* self, const PGresult* r) {
          const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
          if (severity != nullptr && std::string_view(severity) == "WARNING") {
            static_cast<Connection*>(self)->warned_ = PQresultErrorMessage(r);
          }
        },
        this);
    if (prepare) prepareAll();
  }

  // Gives the connection up; the next use makes a new one.
  void drop() {
    if (conn_ != nullptr) PQfinish(conn_);
    conn_ = nullptr;
    prepared_ = false;
  }

  // Ends the transaction, and says so only when it is kept: on this server and, where the
  // server waits for a synchronous standby, on the standby too. The server warns, and still
  // answers COMMIT, when that wait was cancelled (a cancel, a statement_timeout): the
  // transaction is then kept here only, and nobody can tell whether it outlives this server.
  // A COMMIT cut off has an outcome unknown too. Both are unavailable, never a new entry;
  // the same game sent again finds its entry if the commit was kept.
  void commit() {
    warned_.reset();
    try {
      run("COMMIT");
    } catch (const Lost& e) {
      throw StorageUnavailable("the commit's outcome is unknown: " + e.detail());
    }
    if (warned_) {
      std::string message = std::move(*warned_);
      while (!message.empty() && message.back() == '\n') message.pop_back();
      throw StorageUnavailable("the commit was not confirmed: " + message);
    }
  }

  // A statement without parameters (the schema's steps, the transaction's bounds).
  Result run(const char* text, const Params& p = {}) {
    const auto values = p.values();
    const auto lengths = p.lengths();
    // PQexecParams accepts a single command per call, so each migration step must be one
    // statement. The final 0 asks for results as text, which Result::integer needs.
    return check(PQexecParams(conn_, text, p.count(), nullptr, values.data(), lengths.data(),
                              p.formats(), 0));
  }

  // A resultFormat of 1 returns the columns as raw bytes. It suits a recording's body, but not
  // numbers that are read with Result::integer.
  Result exec(const char* name, const Params& p, int resultFormat = 0) {
    const auto values = p.values();
    const auto lengths = p.lengths();
    return check(PQexecPrepared(conn_, name, p.count(), values.data(), lengths.data(),
                                p.formats(), resultFormat));
  }

 private:
  void prepareAll() {
    for (const Prepared& s : statements()) {
      // No parameter types are given; the server works them out from the columns, so the tables
      // must already exist. This is why the migration takes its connection without preparing.
      check(PQprepare(conn_, s.name, s.text.c_str(), 0, nullptr));
    }
    prepared_ = true;
  }

  Result check(PGresult* r) {
    Result result(r);
    const ExecStatusType status = PQresultStatus(r);
    if (r != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) return result;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = r ? PQresultErrorMessage(r) : PQerrorMessage(conn_);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (PQstatus(conn_) != CONNECTION_OK) throw Lost(message);
    if (state != nullptr && std::string_view(state) == kReadOnly) {
      drop();
      throw Lost(message);
    }
    if (passing(conn_, state)) throw StorageUnavailable(message);
    throw StorageFailure(kDeviceIoError, message);
  }

  friend class PostgresStorage;
  std::string conninfo_;
  PGconn* conn_ = nullptr;
  bool prepared_ = false;
  std::optional<std::string> warned_;  // the last warning of the server
};

// Reads a row by column position, so the numbers must follow the order of sql::kEntryColumns. The
// game's key is not read back, and only the day may be NULL.
Entry readEntry(const Result& r, int row) {
  Entry e;
  e.id = static_cast<long>(r.integer(row, 0));
  e.recording = static_cast<long>(r.integer(row, 1));
  e.game.number = static_cast<int>(r.integer(row, 2));
  e.game.initials = r.text(row, 3);
  e.game.level = static_cast<int>(r.integer(row, 4));
  e.game.deflectors = r.integer(row, 5) != 0;
  e.game.rating = static_cast<long>(r.integer(row, 6));
  e.game.cruisers = static_cast<int>(r.integer(row, 7));
  e.game.years = static_cast<int>(r.integer(row, 8));
  e.game.stardate = std::stof(r.text(row, 9));
  e.day = r.maybe(row, 10);
  e.seed = static_cast<std::uint32_t>(r.integer(row, 11));
  e.program = r.text(row, 12);
  e.received = r.text(row, 13);
  return e;
}

class PostgresStorage : public Storage {
 public:
  PostgresStorage(const std::string& conninfo, int connections) {
    // Nothing is connected yet, so a storage can be made while the server is down. At least one
    // connection is needed, or the first Lease waits forever.
    for (int i = 0; i < connections; ++i) pool_.push_back(std::make_unique<Connection>(conninfo));
    for (auto& c : pool_) idle_.push_back(c.get());
  }

  void migrate() override {
    Lease c(*this, false);
    c->run("BEGIN");
    try {
      // The lock comes before the version is read. A second server waits here until the first
      // commits, then reads the new version and finds nothing left to do. The lock goes with the
      // transaction, so no unlock is needed.
      c->run(kMigrationLock);
      c->run("CREATE TABLE IF NOT EXISTS hall_schema (version INTEGER PRIMARY KEY, applied TEXT "
             "NOT NULL)");
      const int have = static_cast<int>(c->run("SELECT coalesce(max(version), 0) FROM hall_schema")
                                            .integer(0, 0));
      for (const Migration& m : migrations()) {
        // With version 2 recorded, steps 1 and 2 are passed over and only step 3 runs. An empty
        // table counts as version 0.
        if (m.version <= have) continue;
        c->run(m.postgres);
        c->run("INSERT INTO hall_schema (version, applied) VALUES ($1, now()::text)",
               Params().add(static_cast<long long>(m.version)));
      }
      c->run("COMMIT");
    } catch (...) {
      // PostgreSQL undoes schema changes with the transaction too, so a failed step leaves neither
      // tables nor version rows from this run.
      rollback(*c);
      throw;
    }
  }

  int schemaVersion() override {
    Lease c(*this, false);
    // Needs the hall_schema table, which migrate() creates; before that the query fails and
    // throws.
    return static_cast<int>(c->run("SELECT coalesce(max(version), 0) FROM hall_schema").integer(0, 0));
  }

  Added add(const Submission& sub) override {
    return attempt(true, [&](Connection& c) { return enter(c, sub); });
  }

  long place(const TableKey& t, const Entry& e) override {
    return attempt(true, [&](Connection& c) {
      Params p;
      p.add(static_cast<long long>(t.level)).add(t.deflectors ? 1LL : 0LL);
      p.add(static_cast<long long>(e.game.rating)).add(static_cast<long long>(e.id));
      if (t.day) p.add(*t.day);
      return static_cast<long>(c.exec(t.day ? "place_day" : "place_all", p).integer(0, 0)) + 1;
    });
  }

  std::vector<Entry> table(const TableKey& t, int most) override {
    return attempt(true, [&](Connection& c) {
      Params p;
      p.add(static_cast<long long>(t.level)).add(t.deflectors ? 1LL : 0LL);
      if (t.day) p.add(*t.day);
      p.add(static_cast<long long>(most));
      const Result r = c.exec(t.day ? "table_day" : "table_all", p);
      std::vector<Entry> rows;
      for (int i = 0; i < r.rows(); ++i) rows.push_back(readEntry(r, i));
      return rows;
    });
  }

  std::vector<Entry> latest(int most) override {
    return attempt(true, [&](Connection& c) {
      Params p;
      p.add(static_cast<long long>(most));
      const Result r = c.exec("latest", p);
      std::vector<Entry> rows;
      for (int i = 0; i < r.rows(); ++i) rows.push_back(readEntry(r, i));
      return rows;
    });
  }

  std::optional<std::string> recording(long id) override {
    return attempt(true, [&](Connection& c) -> std::optional<std::string> {
      Params p;
      p.add(static_cast<long long>(id));
      const Result r = c.exec("recording", p, 1);
      if (r.rows() == 0) return std::nullopt;
      return r.text(0, 0);
    });
  }

  std::optional<std::uint32_t> recordingSeed(long id) override {
    return attempt(true, [&](Connection& c) -> std::optional<std::uint32_t> {
      Params p;
      p.add(static_cast<long long>(id));
      const Result r = c.exec("recording_seed", p);
      if (r.rows() == 0) return std::nullopt;
      return static_cast<std::uint32_t>(r.integer(0, 0));
    });
  }

 private:
  // The recording and its new games, in one transaction on the connection.
  static Added enter(Connection& c, const Submission& sub) {
    Added added;
    c.run("BEGIN");
    try {
      Params p;
      p.add(sub.hash).addBytes(sub.body).add(sub.program).add(static_cast<long long>(sub.seed));
      p.add(sub.day).add(sub.received);
      const Result inserted = c.exec("insert_recording", p);
      if (inserted.rows() == 0) {
        added.duplicate = true;
        added.existing = existing(c, sub);
        c.run("ROLLBACK");
        return added;
      }
      added.recording = static_cast<long>(inserted.integer(0, 0));
      for (const WonGame& game : sub.games) {
        Params q;
        q.add(static_cast<long long>(added.recording)).add(game.key);
        q.add(static_cast<long long>(game.number)).add(game.initials);
        q.add(static_cast<long long>(game.level)).add(game.deflectors ? 1LL : 0LL);
        q.add(static_cast<long long>(game.rating)).add(static_cast<long long>(game.cruisers));
        q.add(static_cast<long long>(game.years)).add(std::to_string(game.stardate));
        q.add(sub.day);
        const Result entry = c.exec("insert_entry", q);
        if (entry.rows() == 0) {
          if (auto there = entryByKey(c, game.key)) added.existing.push_back(std::move(*there));
          continue;
        }
        added.entries.push_back(Entry{static_cast<long>(entry.integer(0, 0)), added.recording,
                                      game, sub.seed, sub.day, sub.program, sub.received});
      }
      if (added.entries.empty() && !sub.games.empty()) {
        c.run("ROLLBACK");
        return Added{true, 0, {}, std::move(added.existing)};
      }
      c.commit();
    } catch (...) {
      rollback(c);
      throw;
    }
    return added;
  }

  // Does the work on a lent connection. A connection found lost or on a server that takes no
  // writes, before anything of the work can have been kept (a COMMIT cut off is no such case:
  // Connection::commit says so), is made again and the work done once more, so that the first
  // use of each connection after a restart or a failover is not a refusal of its own.
  template <typename Work>
  std::invoke_result_t<Work&, Connection&> attempt(bool prepare, Work&& work) {
    Lease c(*this, prepare);
    try {
      return work(*c);
    } catch (const Lost&) {
      c->ready(prepare);
    }
    return work(*c);
  }

  // The entry of a game key. A conflicting insert waited for the transaction that holds the
  // key, and each statement sees what was committed before it began: the entry is seen.
  static std::optional<Entry> entryByKey(Connection& c, const std::string& key) {
    Params p;
    p.add(key);
    const Result r = c.exec("entry_by_key", p);
    if (r.rows() == 0) return std::nullopt;
    return readEntry(r, 0);
  }
  // The entries that a submission already in the hall is: its games by their keys, or else
  // those of the recording of the same bytes (entered when its keys were made another way).
  static std::vector<Entry> existing(Connection& c, const Submission& sub) {
    std::vector<Entry> there;
    for (const WonGame& game : sub.games) {
      if (auto e = entryByKey(c, game.key)) there.push_back(std::move(*e));
    }
    if (!there.empty()) return there;
    Params p;
    p.add(sub.hash);
    const Result r = c.exec("entries_by_hash", p);
    for (int i = 0; i < r.rows(); ++i) there.push_back(readEntry(r, i));
    return there;
  }

  // A connection lent to one request, ready to use, and given back when the request is done.
  class Lease {
   public:
    explicit Lease(PostgresStorage& owner, bool prepare = true) : owner_(owner) {
      std::unique_lock lock(owner_.mutex_);
      owner_.free_.wait(lock, [&] { return !owner_.idle_.empty(); });
      c_ = owner_.idle_.back();
      owner_.idle_.pop_back();
      // The connection is this request's alone by now, so the mutex is let go before ready(),
      // which may take seconds to connect. Otherwise other requests could neither take nor return
      // a connection meanwhile.
      lock.unlock();
      try {
        c_->ready(prepare);
      } catch (...) {
        // A constructor that throws gets no destructor call, so the connection is returned by
        // hand; without this, each failed connect would shrink the pool by one.
        giveBack();
        throw;
      }
    }
    ~Lease() { giveBack(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() { return c_; }
    Connection& operator*() { return *c_; }

   private:
    void giveBack() {
      // Clearing c_ below makes a second call harmless. A broken connection goes back like any
      // other, and ready() renews it at its next use.
      if (c_ == nullptr) return;
      {
        std::lock_guard lock(owner_.mutex_);
        owner_.idle_.push_back(c_);
      }
      c_ = nullptr;
      owner_.free_.notify_one();
    }
    PostgresStorage& owner_;
    Connection* c_ = nullptr;
  };

  static void rollback(Connection& c) {
    if (c.conn_ != nullptr && PQstatus(c.conn_) == CONNECTION_OK) {
      // Called while an exception is on its way, so it goes past run(), whose check could throw
      // and replace the first error. A failure here is ignored; on a lost connection nothing is
      // sent, as the server ends the transaction itself.
      PQclear(PQexecParams(c.conn_, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0));
    }
  }

  // Guards idle_ only. pool_ does not change after the constructor, and a lent connection is used
  // without the lock.
  std::mutex mutex_;
  std::condition_variable free_;
  std::vector<std::unique_ptr<Connection>> pool_;
  std::vector<Connection*> idle_;
};

}  // namespace

std::unique_ptr<Storage> openPostgres(const std::string& conninfo, int connections) {
  return std::make_unique<PostgresStorage>(conninfo, connections);
}

std::unique_ptr<Storage> openStorage(const std::string& db) {
  // The choice goes by prefix alone: anything without one of these two goes to SQLite as given.
  if (db.starts_with("postgresql:") || db.starts_with("postgres:")) return openPostgres(db);
  return openSqlite(db);
}

}  // namespace hall
