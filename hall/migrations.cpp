// The schema, step by step. A step is never changed once released: a new one is added after it.
#include "hall/storage.h"

namespace hall {

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> steps = {
      {1,
       "CREATE TABLE recordings ("
       " id INTEGER PRIMARY KEY,"
       " hash TEXT NOT NULL UNIQUE,"
       " body BLOB NOT NULL,"
       " program TEXT NOT NULL,"
       " seed INTEGER NOT NULL,"
       " day TEXT,"
       " received TEXT NOT NULL)",
       "CREATE TABLE recordings ("
       " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
       " hash TEXT NOT NULL UNIQUE,"
       " body BYTEA NOT NULL,"
       " program TEXT NOT NULL,"
       " seed BIGINT NOT NULL,"
       " day TEXT,"
       " received TEXT NOT NULL)"},
      // A game is the same game in every recording of its sitting: the key of its outcome keeps
      // it from being entered twice when a longer recording brings it again.
      {2,
       "CREATE TABLE entries ("
       " id INTEGER PRIMARY KEY,"
       " recording INTEGER NOT NULL REFERENCES recordings(id),"
       " game_key TEXT NOT NULL UNIQUE,"
       " game INTEGER NOT NULL,"
       " initials TEXT NOT NULL,"
       " level INTEGER NOT NULL,"
       " deflectors INTEGER NOT NULL,"
       " rating INTEGER NOT NULL,"
       " cruisers INTEGER NOT NULL,"
       " years INTEGER NOT NULL,"
       " stardate REAL NOT NULL,"
       " day TEXT)",
       "CREATE TABLE entries ("
       " id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
       " recording BIGINT NOT NULL REFERENCES recordings(id),"
       " game_key TEXT NOT NULL UNIQUE,"
       " game INTEGER NOT NULL,"
       " initials TEXT NOT NULL,"
       " level INTEGER NOT NULL,"
       " deflectors INTEGER NOT NULL,"
       " rating BIGINT NOT NULL,"
       " cruisers INTEGER NOT NULL,"
       " years INTEGER NOT NULL,"
       " stardate REAL NOT NULL,"
       " day TEXT)"},
      {3, "CREATE INDEX entries_by_table ON entries (level, deflectors, day, rating DESC, id)",
       "CREATE INDEX entries_by_table ON entries (level, deflectors, day, rating DESC, id)"},
      // The key of a game was first made from what its recording said of it (its program and
      // initials among them), so that one play came in again under every other label. It is now
      // made from what was played; the keys made before cannot be made again without replaying
      // their recordings, so each row says how its key was made: 1 the first way, 2 from the
      // play. A server of before this step that writes to the same database leaves 1.
      {4, "ALTER TABLE entries ADD COLUMN key_version INTEGER NOT NULL DEFAULT 1",
       "ALTER TABLE entries ADD COLUMN key_version INTEGER NOT NULL DEFAULT 1"},
      // Initials are kept as the game's own score file keeps them, three characters at most.
      {5, "UPDATE entries SET initials = substr(initials, 1, 3) WHERE length(initials) > 3",
       "UPDATE entries SET initials = left(initials, 3) WHERE char_length(initials) > 3"},
  };
  return steps;
}

}  // namespace hall
