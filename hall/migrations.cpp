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
  };
  return steps;
}

}  // namespace hall
