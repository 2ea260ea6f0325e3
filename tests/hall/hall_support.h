// What the hall's service and HTTP tests share: a service over a SQLite file with the
// stand-in verifier and a clock that the test sets, and the hall served over HTTP on a
// loopback port.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "hall/server.h"
#include "hall/service.h"
#include "tests/fixture.h"
#include "tests/hall/fake_verifier.h"

namespace hall_testing {

// 2026-12-25, 10:00 UTC.
inline std::chrono::system_clock::time_point christmasMorning() {
  using namespace std::chrono;
  return sys_days(year(2026) / December / 25) + hours(10);
}

// The hall's clock in a test: the moment the test sets, read by the server's threads too.
class TestClock {
 public:
  using time_point = std::chrono::system_clock::time_point;
  explicit TestClock(time_point now) : now_(now) {}
  time_point operator()() const { return now_.load(); }
  void set(time_point now) { now_.store(now); }
  void advance(std::chrono::system_clock::duration by) { now_.store(now_.load() + by); }

 private:
  std::atomic<time_point> now_;
};

struct TestHall {
  explicit TestHall(hall::ServiceLimits limits = {}, hall::Verifier verifier = fakeVerify)
      : storage(hall::openStorage((dir.path() / "hall.sqlite").string())),
        service((storage->migrate(), *storage), std::move(verifier), limits,
                [this] { return clock(); }) {}
  testing_support::TempDir dir;
  TestClock clock{christmasMorning()};
  std::unique_ptr<hall::Storage> storage;
  hall::Service service;
};

// The hall's routes served on a loopback port for as long as it lives, by the server of the
// program (its event loop, its workers and limits).
struct ServedHall {
  explicit ServedHall(hall::Service& service, hall::WebFiles files = {})
      : web(std::move(files)), routes(service, web, 2 * 1024 * 1024), server(routes, {}) {
    int listener = -1;
    if (const auto error = hall::listenOn("127.0.0.1", port, listener)) {
      throw std::runtime_error("cannot listen: " + *error);
    }
    if (const auto error = server.start(listener)) throw std::runtime_error(*error);
  }
  ~ServedHall() { server.stop(); }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(10, 0);
    return c;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  hall::WebFiles web;
  hall::Routes routes;
  hall::HttpServer server;
  int port = 0;
};

}  // namespace hall_testing
