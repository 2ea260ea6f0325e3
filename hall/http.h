// The hall's HTTP server: a request and its answer as the routes see them, apart from the
// library that carries them, and the server that carries them, over libmicrohttpd's event loop.
// A few threads of the loop hold every connection, however slow; what takes time (a page that
// reads the database, a verification) runs on workers of its own while the loop goes on. Every
// connection has its deadlines (its head within a few seconds, its body at a least rate), each
// client address a number of connections, and a body larger than a recording is refused from
// its declared length before any of it is read.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recording/cast.h"

namespace hall {

// A request, whole: its head and its body.
struct Request {
  std::string method;  // as sent; HEAD is answered as GET, without the body
  std::string path;    // decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in their order
  std::string body;
  std::string client;  // the client's address

  // The first value of a parameter of the query; none when it is not there.
  std::optional<std::string> param(std::string_view name) const;
};

// An answer.
struct Response {
  int status = 200;
  std::string type;  // Content-Type; empty for an answer without a body
  std::string body;
  // Bytes that live as long as the routes (the browser edition's files), sent without a copy in
  // place of `body`; and the same bytes compressed with gzip and with brotli, when the routes
  // keep them so (brotli goes to a client that takes it, before gzip).
  std::string_view fixed;
  std::string_view fixedGzip;
  std::string_view fixedBrotli;
  std::vector<std::pair<std::string, std::string>> headers;
  // What became of a submission, in a few words for the log ("entered 1 game", "differs: ...").
  std::string verdict;
};

// Whether answers of this type are compressed for a client that takes gzip (text, and the
// formats of text), and bytes compressed so.
bool compressible(std::string_view type);
std::string gzipped(std::string_view bytes, int level = 9);

// What a server asks of what it serves.
class Handler {
 public:
  // Who answers a request: the event loop itself (what is in memory: the browser edition's
  // files, a refusal), a page worker (what reads the database), or a submission worker (a
  // verification, which may take seconds).
  enum class Work { kAtOnce, kPage, kSubmission };

  virtual ~Handler() = default;
  // Known from the request's head, before its body is read.
  virtual Work work(std::string_view method, std::string_view path) const = 0;
  // The answer to a whole request. It throws nothing.
  virtual Response answer(const Request& request) const = 0;
  // The answer of the server itself, for a request that it refuses before the routes see it:
  // 413 (a body larger than a recording), 503 (too much waiting already, or stopping).
  virtual Response refusal(int status) const = 0;
};

// The limits of the server, in one place.
struct HttpLimits {
  // The largest body, a recording at its largest. A larger declared length is answered 413
  // before any of the body is read.
  std::size_t maxBody = recording::kLongestRecording;
  // The bodies being received at once, in all, at most: a request that would pass it is
  // answered 503 with Retry-After before its body is read.
  std::size_t bodies = 256 * 1024 * 1024;
  // Connections at once, and at once from one client address (an address past it has its new
  // connection closed as soon as it is taken).
  unsigned connections = 4096;
  unsigned perAddress = 128;
  // The head of a request must be whole within this of the connection's start, or of the end of
  // the answer before it on the same connection.
  std::chrono::milliseconds head{5000};
  // After the head, the body must come at this rate at least, on average since the head, once
  // the grace has passed: by the grace plus 16 s, 256 KiB of it, and so on.
  std::size_t bodyRate = 16 * 1024;  // bytes a second
  std::chrono::milliseconds grace{5000};
  // An answer that the client does not read for this long is given up (libmicrohttpd's own
  // timeout, which also closes an idle connection that the deadlines above did not).
  unsigned idleSeconds = 10;
  // Memory for a connection's head and buffers: a head must fit in it. Above 32 KiB the library
  // maps each connection's memory apart from the heap, so that only the pages a connection
  // touches are taken and all of them go back to the system when it closes.
  std::size_t connectionMemory = 40 * 1024;
  // The threads of the event loop; the page workers; the submission workers (one for each
  // verification that the service runs at once, and a few more for the database's part). The
  // requests that wait for a worker, at most: one more is answered 503 with Retry-After.
  int loopThreads = 4;
  int pageWorkers = 4;
  int submissionWorkers = 8;
  std::size_t pagesWaiting = 256;
  std::size_t submissionsWaiting = 64;
  // A connection answered before its body was read is read out and dropped for this long at
  // most before it is closed, so that a client that sends its whole body before it reads sees
  // the answer rather than a reset. At most this many at once.
  std::chrono::milliseconds linger{5000};
  std::size_t lingering = 256;
};

// One line of the log per request, with the fields of the Common Log Format and two more, the
// milliseconds from the request's first line to its answer's last byte handed to the system,
// and for a submission what became of it:
//   127.0.0.1 - - [25/Dec/2026:10:00:00 +0000] "POST /api/recordings HTTP/1.1" 200 312 5.1
//     "entered 1 game"
// (in one line).
// A connection cut by a deadline before its request was whole is a line too, its status "-".
using Log = std::function<void(std::string line)>;

// Writes the log's lines to standard error on a thread of its own, so that a slow reader of it
// (a full pipe, a busy journal) never holds a request: at most `most` lines wait, more are
// dropped and counted, and the count is said once the writing catches up.
class StderrLog {
 public:
  explicit StderrLog(std::size_t most = 10000);
  ~StderrLog();  // writes what waits
  StderrLog(const StderrLog&) = delete;
  StderrLog& operator=(const StderrLog&) = delete;
  void operator()(std::string line);

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with its writer, which may outlive it
};

class HttpServer {
 public:
  HttpServer(const Handler& handler, HttpLimits limits, Log log = nullptr);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Serves on a socket that listens (see listenOn), which it closes when it stops. The reason
  // when it cannot.
  std::optional<std::string> start(int listener);
  // Takes no new connection, answers the requests it has whole (waiting up to `finish` for the
  // answers to be sent), then closes every connection.
  void stop(std::chrono::milliseconds finish = std::chrono::seconds(30));

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A socket listening on HOST:PORT, or the reason why not. Port 0: a free port, written back.
std::optional<std::string> listenOn(const std::string& host, int& port, int& listener);

}  // namespace hall
