// The databases of the hall's tests: a SQLite file in a directory of the test's, or a fresh
// database in the private PostgreSQL cluster that the test suite started (tests/hall/pg-cluster;
// ZELMO_TEST_PG names the file holding its address).
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/fixture.h"

namespace hall_testing {

// The address of the cluster's first database.
inline std::string clusterAddress() {
  const char* file = std::getenv("ZELMO_TEST_PG");
  if (file == nullptr) throw std::runtime_error("ZELMO_TEST_PG is not set: run the tests by ctest");
  std::ifstream in(file);
  std::string address;
  std::getline(in, address);
  if (address.empty()) throw std::runtime_error(std::string("no cluster address in ") + file);
  return address;
}

// A new, empty database of the cluster; its address.
inline std::string freshPostgres() {
  const std::string base = clusterAddress();
  const std::string name =
      "t" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device()() % 1000000000u);
  PGconn* admin = PQconnectdb(base.c_str());
  if (PQstatus(admin) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(admin);
    PQfinish(admin);
    throw std::runtime_error("cannot reach the test cluster: " + message);
  }
  // The name is the test's own (digits and a letter): nothing from outside goes into it.
  PGresult* r = PQexec(admin, ("CREATE DATABASE " + name).c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(admin);
  if (!ok) throw std::runtime_error("cannot make database " + name);
  return base.substr(0, base.rfind('/') + 1) + name;
}

// The database of a test: "sqlite" or "postgresql".
struct TestDatabase {
  explicit TestDatabase(const std::string& kind)
      : address(kind == "sqlite" ? (dir.path() / "hall.sqlite").string() : freshPostgres()) {}
  testing_support::TempDir dir;
  std::string address;
};

}  // namespace hall_testing
