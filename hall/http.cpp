// The hall's HTTP server over libmicrohttpd. The library's event loop (epoll, a few threads of
// its own) reads and writes every connection; the routes that take time run on workers, with
// their connection suspended meanwhile, so that the loop never waits for the database or a
// verification. A watcher thread keeps the deadlines that the library does not (the head of a
// request within a time, its body at a least rate), reads out the connections that were
// answered before their body was read, and gives freed memory back to the system.
#include "hall/http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace hall {

namespace {

using Clock = std::chrono::steady_clock;

// The bytes written out whole, however the system takes them.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A client's address as text: 127.0.0.1, ::1.
std::string addressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "-";
  if (address == nullptr) return text;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
  }
  return text;
}

// A text that a client sent, as the log shows it: in one line, between quotes, every byte
// outside printable ASCII (and the quote and the backslash) written as \xHH, and cut short.
std::string logText(std::string_view text, std::size_t most = 1000) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < most; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > most) out += "...";
  return out;
}

// The moment as the Common Log Format writes it: 25/Dec/2026:10:00:00 +0000.
std::string logTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%d/%b/%Y:%H:%M:%S +0000", &tm);
  return text;
}

// Seconds as the log says them: "5 s", "2.5 s".
std::string secondsText(std::chrono::milliseconds ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms.count()) / 1000.0);
  return text;
}

// Whether an Accept-Encoding names the encoding (gzip also as x-gzip), and not with a weight
// of 0.
bool accepts(const char* header, std::string_view encoding) {
  if (header == nullptr) return false;
  std::string_view rest(header);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    const auto semicolon = item.find(';');
    std::string_view name = item.substr(0, semicolon);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name != encoding && !(encoding == "gzip" && name == "x-gzip")) continue;
    if (semicolon == std::string_view::npos) return true;
    std::string_view weight = item.substr(semicolon + 1);
    while (!weight.empty() && weight.front() == ' ') weight.remove_prefix(1);
    return !(weight.starts_with("q=0") && weight.find_first_not_of("q=0.") == std::string::npos);
  }
  return false;
}

// A pool of threads with a queue of at most `most` jobs waiting.
class Workers {
 public:
  // `nice`: how much less the threads are favoured than the event loop (a number of nice).
  Workers(int threads, std::size_t most, int nice) : most_(most) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, nice] {
        if (nice != 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), nice);
        run();
      });
    }
  }
  ~Workers() { finish(); }

  // False when `most` jobs wait already, or the pool has finished.
  bool post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (ending_ || jobs_.size() >= most_) return false;
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
  }

  // Takes no more jobs, does those it has and ends its threads.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// A connection, as the watcher keeps its deadlines.
struct Link {
  enum class Phase {
    kHead,  // waiting for a request's head: the head's deadline
    kBody,  // receiving its body: the least rate
    kBusy,  // being answered: the library's own timeout
  };
  int fd = -1;
  std::string client;
  Phase phase = Phase::kHead;
  Clock::time_point since;     // when the phase began
  std::size_t received = 0;    // bytes of the body so far
  const std::string* cut = nullptr;  // why the watcher cut it, once it has
  bool request = false;        // a request line came in this phase: its own line is logged
  bool linger = false;         // answered before its body was read: read out before it closes
  // The client ended its side with its request not whole, as a sweep found it, and how far the
  // request had come then: a second sweep that finds it no further cuts it.
  bool ended = false;
  Clock::time_point endedSince;
  std::size_t endedAt = 0;
};

// A request from its first line to the end of its answer.
struct Exchange {
  Clock::time_point start = Clock::now();
  std::chrono::system_clock::time_point when = std::chrono::system_clock::now();
  std::string target;  // as sent, for the log
  std::string version;
  Request request;
  Handler::Work work = Handler::Work::kAtOnce;
  bool head = false;        // the head was read and the request given its route
  bool gzip = false;        // the client takes gzip
  bool brotli = false;      // the client takes brotli
  bool given = false;       // being answered: given to a worker, or its answer queued
  bool ready = false;       // its answer is made, to be queued
  bool queued = false;      // its answer was handed to the library
  std::size_t reserved = 0;  // bytes counted against the bodies being received
  Response response;
  int status = 0;
  std::size_t bytes = 0;
};

}  // namespace

std::optional<std::string> Request::param(std::string_view name) const {
  for (const auto& [key, value] : query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// ---- The log ----

struct StderrLog::State {
  std::size_t most;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  std::size_t dropped = 0;
  bool ending = false;
  bool ended = false;
};

StderrLog::StderrLog(std::size_t most) : state_(std::make_shared<State>()) {
  state_->most = most;
  std::thread([s = state_] {
    std::unique_lock lock(s->mutex);
    while (true) {
      s->ready.wait(lock, [&s] { return s->ending || !s->lines.empty(); });
      if (s->lines.empty()) break;
      std::deque<std::string> lines;
      lines.swap(s->lines);
      const std::size_t dropped = std::exchange(s->dropped, 0);
      lock.unlock();
      std::string out;
      for (const auto& line : lines) {
        out += line;
        out += '\n';
      }
      if (dropped > 0) {
        out += "zelmo-hall: " + std::to_string(dropped) +
               " lines of the log were dropped: standard error was not read fast enough\n";
      }
      writeAll(2, out);
      lock.lock();
    }
    s->ended = true;
    s->ready.notify_all();
  }).detach();
}

// What waits is written, for a few seconds at most: a standard error that nobody reads does not
// hold the program's end.
StderrLog::~StderrLog() {
  std::unique_lock lock(state_->mutex);
  state_->ending = true;
  state_->ready.notify_all();
  state_->ready.wait_for(lock, std::chrono::seconds(3), [this] { return state_->ended; });
}

void StderrLog::operator()(std::string line) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->lines.size() >= state_->most) {
      ++state_->dropped;
      return;
    }
    state_->lines.push_back(std::move(line));
  }
  state_->ready.notify_one();
}

// ---- Compression ----

std::string gzipped(std::string_view bytes, int level) {
  z_stream z{};
  // 15 + 16: a gzip wrapper around the deflate stream, as Content-Encoding: gzip wants.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return done == Z_STREAM_END ? out : std::string();
}

bool compressible(std::string_view type) {
  type = type.substr(0, type.find(';'));
  return (type.starts_with("text/") && type != "text/event-stream") || type == "image/svg+xml" ||
         type == "application/javascript" || type == "application/json" ||
         type == "application/xml" || type == "application/xhtml+xml";
}

// ---- The server ----

struct HttpServer::Impl {
  Impl(const Handler& h, HttpLimits l, Log lg)
      : handler(h), limits(l), log(std::move(lg)),
        headCut("cut: no whole request head within " + secondsText(limits.head)),
        rateCut("cut: the body came slower than " + std::to_string(limits.bodyRate) +
                " bytes a second"),
        endCut("closed by the client before its request was whole") {}

  const Handler& handler;
  HttpLimits limits;
  Log log;
  const std::string headCut;
  const std::string rateCut;
  const std::string endCut;

  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<Workers> pages;
  std::unique_ptr<Workers> submissions;

  // The connections and what is being answered, and the connections being read out.
  std::mutex mutex;
  std::condition_variable settled;
  std::unordered_set<Link*> links;
  int answering = 0;  // requests given to a worker or answered, their answer not all sent yet
  std::unordered_map<int, Clock::time_point> lingering;
  std::atomic<std::size_t> bodies{0};
  std::atomic<bool> stopping{false};
  std::atomic<bool> active{false};  // something was freed since memory was last given back
  // The library's messages of the current second, and those left out.
  std::chrono::time_point<Clock, std::chrono::seconds> messageSecond;
  int messages = 0;
  int messagesLeftOut = 0;

  int epoll = -1;
  int wake = -1;  // a pipe that wakes the watcher: its end that the watcher reads
  int wakeWrite = -1;
  std::atomic<bool> ending{false};  // the watcher ends when woken
  std::thread watcher;

  // ---- the library's callbacks ----

  static void onConnection(void* cls, MHD_Connection* c, void** context,
                           MHD_ConnectionNotificationCode code) {
    auto& s = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* link = new Link;
      if (const auto* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        link->fd = fd->connect_fd;
      }
      if (const auto* a = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        link->client = addressText(a->client_addr);
      }
      link->since = Clock::now();
      std::lock_guard lock(s.mutex);
      if (s.links.empty()) s.poke();
      s.links.insert(link);
      *context = link;
      return;
    }
    auto* link = static_cast<Link*>(*context);
    if (link == nullptr) return;
    *context = nullptr;
    std::string line;
    {
      std::lock_guard lock(s.mutex);
      s.links.erase(link);
      // The library closes the socket once this returns: a copy of it keeps the connection
      // open to be read out.
      if (link->linger && s.lingering.size() < s.limits.lingering) {
        const int copy = ::fcntl(link->fd, F_DUPFD_CLOEXEC, 0);
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = copy;
        if (copy >= 0 && ::epoll_ctl(s.epoll, EPOLL_CTL_ADD, copy, &event) == 0) {
          s.lingering[copy] = Clock::now() + s.limits.linger;
        } else if (copy >= 0) {
          ::close(copy);
        }
      }
      if (link->cut != nullptr && !link->request) {
        line = link->client + " - - [" + logTime(std::chrono::system_clock::now()) +
               "] \"-\" - 0 " + milliseconds(Clock::now() - link->since) + " \"" + *link->cut +
               "\"";
      }
    }
    s.active = true;
    delete link;
    if (!line.empty() && s.log) s.log(std::move(line));
  }

  static Link* linkOf(MHD_Connection* c) {
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info == nullptr ? nullptr : static_cast<Link*>(info->socket_context);
  }

  void enter(MHD_Connection* c, Link::Phase phase) {
    Link* link = linkOf(c);
    if (link == nullptr) return;
    std::lock_guard lock(mutex);
    link->phase = phase;
    link->since = Clock::now();
    link->received = 0;
  }

  // The request line has come: the exchange begins, to be logged when it ends.
  static void* onRequestLine(void* cls, const char* uri, MHD_Connection* c) {
    auto& s = *static_cast<Impl*>(cls);
    auto* e = new Exchange;
    e->target = uri == nullptr ? "" : uri;
    if (Link* link = linkOf(c)) {
      std::lock_guard lock(s.mutex);
      link->request = true;
    }
    return e;
  }

  static MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                              const char* version, const char* upload, std::size_t* size,
                              void** context) {
    auto& s = *static_cast<Impl*>(cls);
    auto* e = static_cast<Exchange*>(*context);
    if (e == nullptr) {
      e = new Exchange;
      e->target = url;
      *context = e;
    }
    if (!e->head) return s.begin(c, *e, url, method, version);
    if (*size > 0) {
      const std::size_t n = *size;
      *size = 0;
      if (e->queued) return MHD_YES;  // answered already; the rest is not kept
      return s.take(c, *e, upload, n);
    }
    if (e->ready) return s.queue(c, *e);
    if (e->queued || e->given) return MHD_YES;
    return s.dispatch(c, *e);
  }

  // The head is whole: the route, and the body's declared length against the limits.
  MHD_Result begin(MHD_Connection* c, Exchange& e, const char* url, const char* method,
                   const char* version) {
    e.head = true;
    e.version = version == nullptr ? "" : version;
    e.request.method = method;
    e.request.path = url;
    MHD_get_connection_values(
        c, MHD_GET_ARGUMENT_KIND,
        [](void* query, MHD_ValueKind, const char* key, const char* value) {
          static_cast<Request*>(query)->query.emplace_back(key == nullptr ? "" : key,
                                                            value == nullptr ? "" : value);
          return MHD_YES;
        },
        &e.request);
    if (Link* link = linkOf(c)) e.request.client = link->client;
    const char* encodings =
        MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    e.gzip = accepts(encodings, "gzip");
    e.brotli = accepts(encodings, "br");
    std::string_view asked = e.request.method;
    if (asked == "HEAD") asked = "GET";
    e.work = handler.work(asked, e.request.path);
    enter(c, Link::Phase::kBody);
    // The library has refused a length that is not a number; one larger than a recording is
    // refused here, before a byte of the body is read.
    if (const char* length =
            MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      std::uint64_t declared = 0;
      const char* end = length + std::strlen(length);
      const auto parsed = std::from_chars(length, end, declared);
      if (parsed.ec != std::errc() || declared > limits.maxBody) {
        return refuse(c, e, 413, "refused: a body of " + std::string(length) + " bytes declared");
      }
      if (declared > 0) {
        if (!reserve(e, declared)) {
          return refuse(c, e, 503, "refused: the bodies being received are at their limit");
        }
        e.request.body.reserve(declared);
      }
    }
    return MHD_YES;
  }

  // Counts body bytes against the bodies being received at once; false when they would pass
  // the limit.
  bool reserve(Exchange& e, std::size_t n) {
    std::size_t now = bodies.load();
    do {
      if (now + n > limits.bodies) return false;
    } while (!bodies.compare_exchange_weak(now, now + n));
    e.reserved += n;
    return true;
  }

  void release(Exchange& e) {
    if (e.reserved == 0) return;
    bodies -= e.reserved;
    e.reserved = 0;
  }

  // A piece of the body.
  MHD_Result take(MHD_Connection* c, Exchange& e, const char* bytes, std::size_t n) {
    std::string& body = e.request.body;
    if (body.size() + n > limits.maxBody) {
      return refuse(c, e, 413, "refused: a body longer than " + std::to_string(limits.maxBody) +
                               " bytes");
    }
    // A body of no declared length (chunks) is counted as it comes.
    if (body.size() + n > e.reserved && !reserve(e, body.size() + n - e.reserved)) {
      return refuse(c, e, 503, "refused: the bodies being received are at their limit");
    }
    body.append(bytes, n);
    if (Link* link = linkOf(c)) {
      std::lock_guard lock(mutex);
      link->received += n;
    }
    return MHD_YES;
  }

  // The request is whole: answered here, or given to a worker.
  MHD_Result dispatch(MHD_Connection* c, Exchange& e) {
    enter(c, Link::Phase::kBusy);
    if (e.work == Handler::Work::kAtOnce) {
      e.response = handler.answer(e.request);
      finish(e);
      return queue(c, e);
    }
    if (stopping) return refuse(c, e, 503, "refused: the hall is stopping");
    Workers& workers = e.work == Handler::Work::kPage ? *pages : *submissions;
    {
      std::lock_guard lock(mutex);
      ++answering;
    }
    e.given = true;
    // Suspended before the worker may resume it; resumed, the library calls onRequest again,
    // which queues the answer.
    MHD_suspend_connection(c);
    Exchange* exchange = &e;
    const bool taken = workers.post([this, exchange, c] {
      exchange->response = handler.answer(exchange->request);
      finish(*exchange);
      exchange->ready = true;
      MHD_resume_connection(c);
    });
    if (!taken) {
      e.response = handler.refusal(503);
      e.response.verdict = "refused: too many waiting for a worker";
      finish(e);
      e.ready = true;
      MHD_resume_connection(c);
    }
    return MHD_YES;
  }

  // The answer made: the body is no longer needed, and the answer is compressed when the client
  // takes it so. On the thread that made it.
  void finish(Exchange& e) {
    std::string().swap(e.request.body);
    release(e);
    Response& r = e.response;
    if (r.fixed.data() != nullptr) {
      // A file of the browser edition: its compressed copies, whatever its type (the module
      // too, which the build compresses).
      if (r.fixedGzip.data() == nullptr && r.fixedBrotli.data() == nullptr) return;
      r.headers.emplace_back("Vary", "Accept-Encoding");
      if (e.brotli && r.fixedBrotli.data() != nullptr) {
        r.fixed = r.fixedBrotli;
        r.headers.emplace_back("Content-Encoding", "br");
      } else if (e.gzip && r.fixedGzip.data() != nullptr) {
        r.fixed = r.fixedGzip;
        r.headers.emplace_back("Content-Encoding", "gzip");
      }
      return;
    }
    if (!compressible(r.type)) return;
    r.headers.emplace_back("Vary", "Accept-Encoding");
    if (!e.gzip || r.body.size() < 1024) return;
    std::string packed = gzipped(r.body, 6);
    if (packed.empty()) return;
    r.body = std::move(packed);
    r.headers.emplace_back("Content-Encoding", "gzip");
  }

  // An answer before the body is read (or before all of it is): the connection closes after
  // it, and is read out first.
  MHD_Result refuse(MHD_Connection* c, Exchange& e, int status, std::string verdict) {
    e.response = handler.refusal(status);
    e.response.verdict = std::move(verdict);
    e.response.headers.emplace_back("Connection", "close");
    finish(e);
    if (Link* link = linkOf(c)) {
      std::lock_guard lock(mutex);
      link->linger = true;
    }
    enter(c, Link::Phase::kBusy);
    return queue(c, e);
  }

  MHD_Result queue(MHD_Connection* c, Exchange& e) {
    e.ready = false;
    e.queued = true;
    Response& r = e.response;
    MHD_Response* m = nullptr;
    if (r.fixed.data() != nullptr) {
      e.bytes = r.fixed.size();
      m = MHD_create_response_from_buffer(r.fixed.size(), const_cast<char*>(r.fixed.data()),
                                          MHD_RESPMEM_PERSISTENT);
    } else {
      e.bytes = r.body.size();
      auto* body = new std::string(std::move(r.body));
      m = MHD_create_response_from_buffer_with_free_callback_cls(
          body->size(), body->data(), [](void* bytes) { delete static_cast<std::string*>(bytes); },
          body);
      if (m == nullptr) delete body;
    }
    if (m == nullptr) return MHD_NO;
    if (!r.type.empty()) MHD_add_response_header(m, MHD_HTTP_HEADER_CONTENT_TYPE, r.type.c_str());
    // No answer is taken for another type than it says: a recording is never read as a page.
    MHD_add_response_header(m, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : r.headers) {
      MHD_add_response_header(m, name.c_str(), value.c_str());
    }
    e.status = r.status;
    if (e.request.method == "HEAD") e.bytes = 0;
    if (!e.given) {
      std::lock_guard lock(mutex);
      ++answering;
      e.given = true;
    }
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
    MHD_destroy_response(m);
    return queued;
  }

  static std::string milliseconds(Clock::duration d) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  std::chrono::duration<double, std::milli>(d).count());
    return text;
  }

  // The request has ended, answered or not: its line in the log.
  static void onCompleted(void* cls, MHD_Connection* c, void** context,
                          MHD_RequestTerminationCode how) {
    auto& s = *static_cast<Impl*>(cls);
    auto* e = static_cast<Exchange*>(*context);
    if (e == nullptr) return;
    *context = nullptr;
    s.release(*e);
    std::string client = e->request.client;
    const std::string* cut = nullptr;
    if (Link* link = linkOf(c)) {
      std::lock_guard lock(s.mutex);
      client = link->client;
      cut = link->cut;
      // A connection that was cut is logged once, here, not again when it closes.
      if (cut == nullptr) link->request = false;
      link->phase = Link::Phase::kHead;
      link->since = Clock::now();
      link->received = 0;
    }
    if (e->given) {
      std::lock_guard lock(s.mutex);
      --s.answering;
    }
    s.settled.notify_all();
    s.active = true;

    std::string status = "-";
    if (e->queued) {
      status = std::to_string(e->status);
    } else if (const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_HTTP_STATUS)) {
      // The library's own refusal (a head too large, a length that is not a number).
      if (info->http_status != 0) status = std::to_string(info->http_status);
    }
    std::string verdict = e->response.verdict;
    if (cut != nullptr) {
      verdict = *cut;
    } else if (e->queued) {
      if (how != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
        verdict += (verdict.empty() ? "" : "; ") + std::string("the answer was not all sent");
      }
    } else if (status != "-") {
      verdict = "refused by the HTTP layer";
    } else {
      verdict = how == MHD_REQUEST_TERMINATED_TIMEOUT_REACHED ? "closed: the client was idle"
              : how == MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN ? "closed: the hall stopped"
                                                               : "closed by the client";
    }
    if (verdict.empty()) verdict = "-";
    if (s.log) {
      const std::string method = e->request.method.empty() ? "-" : logText(e->request.method, 20);
      std::string line = client + " - - [" + logTime(e->when) + "] \"" + method + " " +
                         logText(e->target) + (e->version.empty() ? "" : " " + e->version) +
                         "\" " + status + " " + std::to_string(e->bytes) + " " +
                         milliseconds(Clock::now() - e->start) + " \"" + logText(verdict, 300) +
                         "\"";
      s.log(std::move(line));
    }
    delete e;
  }

  // What the library says (a connection it closed, and why; a socket it could not take) goes
  // to the log too, at most 10 lines a second: under an attack it would say the same thing for
  // every connection, which the requests' own lines say already.
  static void onLibraryMessage(void* cls, const char* format, va_list args) {
    auto& s = *static_cast<Impl*>(cls);
    if (!s.log) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = std::string("zelmo-hall: http: ") + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::string leftOut;
    {
      std::lock_guard lock(s.mutex);
      const auto second = std::chrono::floor<std::chrono::seconds>(Clock::now());
      if (second != s.messageSecond) {
        if (s.messagesLeftOut > 0) {
          leftOut = "zelmo-hall: http: " + std::to_string(s.messagesLeftOut) +
                    " more messages of the library were left out";
        }
        s.messageSecond = second;
        s.messages = 0;
        s.messagesLeftOut = 0;
      }
      if (++s.messages > 10) {
        ++s.messagesLeftOut;
        line.clear();
      }
    }
    if (!leftOut.empty()) s.log(std::move(leftOut));
    if (!line.empty()) s.log(std::move(line));
  }

  // ---- the watcher ----

  // Every 50 ms while there are connections; asleep while there are none, until the first
  // comes, so that an idle hall takes no processor time.
  void watch() {
    constexpr auto kSweep = std::chrono::milliseconds(50);
    epoll_event events[64];
    Clock::time_point swept = Clock::now();
    Clock::time_point trimmed = Clock::now();
    while (true) {
      int timeout = static_cast<int>(kSweep.count());
      {
        std::lock_guard lock(mutex);
        if (links.empty() && lingering.empty()) timeout = active ? 1000 : -1;
      }
      const int n = ::epoll_wait(epoll, events, 64, timeout);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake) {
          char drained[64];
          while (::read(wake, drained, sizeof drained) > 0) {
          }
          if (ending) return;
          continue;
        }
        readOut(fd);
      }
      const auto now = Clock::now();
      if (now - swept >= kSweep) {
        swept = now;
        sweep(now);
      }
      // Freed memory goes back to the system once the hall is quiet (no body being received,
      // no answer being made), so that an attack's buffers do not stay with the process. Not
      // while it is busy: the trim holds the heap's locks for as long as it walks it.
      if (active && now - trimmed >= std::chrono::seconds(1)) {
        bool quiet = false;
        {
          std::lock_guard lock(mutex);
          quiet = answering == 0 && bodies.load() == 0;
        }
        if (quiet) {
          active = false;
          trimmed = now;
          ::malloc_trim(0);
        }
      }
    }
  }

  void poke() {
    const char byte = 'x';
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
  }

  // Reads and drops what a lingering connection sends; closes it at its end.
  void readOut(int fd) {
    char buffer[16384];
    while (true) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      break;
    }
    std::lock_guard lock(mutex);
    if (lingering.erase(fd) > 0) {
      ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
      ::close(fd);
    }
  }

  // The deadlines: a connection past one is shut down, and the library, finding it so, closes
  // it. The socket is shut down under the lock that its close notification takes, so that it
  // is still the connection's own.
  //
  // And a client that ended its side of the connection before its request was whole: the
  // library reads the end of a connection only on the next sign of data from it, and none comes
  // when the end came with the last bytes, so the request would wait for its deadline.
  void sweep(Clock::time_point now) {
    std::lock_guard lock(mutex);
    std::vector<pollfd> watched;
    std::vector<Link*> whose;
    for (Link* link : links) {
      if (link->cut != nullptr || link->fd < 0) continue;
      const auto spent = now - link->since;
      if (link->phase == Link::Phase::kHead && spent > limits.head) {
        link->cut = &headCut;
      } else if (link->phase == Link::Phase::kBody && spent > limits.grace) {
        const double seconds = std::chrono::duration<double>(spent - limits.grace).count();
        if (static_cast<double>(link->received) < seconds * static_cast<double>(limits.bodyRate)) {
          link->cut = &rateCut;
        }
      }
      if (link->cut != nullptr) {
        ::shutdown(link->fd, SHUT_RDWR);
      } else if (link->phase != Link::Phase::kBusy) {
        watched.push_back(pollfd{link->fd, POLLRDHUP, 0});
        whose.push_back(link);
      }
    }
    if (!watched.empty() && ::poll(watched.data(), watched.size(), 0) > 0) {
      for (std::size_t i = 0; i < watched.size(); ++i) {
        Link* link = whose[i];
        int unread = 0;
        const bool ended = (watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 &&
                           ::ioctl(link->fd, FIONREAD, &unread) == 0 && unread == 0;
        if (!ended) {
          link->ended = false;
        } else if (link->ended && link->endedSince == link->since &&
                   link->endedAt == link->received) {
          link->cut = &endCut;
          ::shutdown(link->fd, SHUT_RDWR);
        } else {
          link->ended = true;
          link->endedSince = link->since;
          link->endedAt = link->received;
        }
      }
    }
    for (auto it = lingering.begin(); it != lingering.end();) {
      if (it->second < now) {
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, it->first, nullptr);
        ::close(it->first);
        it = lingering.erase(it);
      } else {
        ++it;
      }
    }
  }
};

HttpServer::HttpServer(const Handler& handler, HttpLimits limits, Log log)
    : impl_(std::make_unique<Impl>(handler, limits, std::move(log))) {}

HttpServer::~HttpServer() { stop(std::chrono::seconds(5)); }

std::optional<std::string> HttpServer::start(int listener) {
  Impl& s = *impl_;
  HttpLimits& l = s.limits;
  // Every connection is a file: the limit of open files is raised to what they need, and the
  // connections are held to what it allows.
  const rlim_t spare = 256 + l.lingering;
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < l.connections + spare) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, l.connections + spare);
    ::setrlimit(RLIMIT_NOFILE, &files);
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < l.connections + spare) {
      l.connections = static_cast<unsigned>(
          std::max<rlim_t>(16, files.rlim_cur > spare ? files.rlim_cur - spare : 0));
    }
  }
  // Bodies of recordings are large: each is mapped on its own and given back whole when it is
  // freed, rather than left in the heap among smaller ones.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);

  s.pages = std::make_unique<Workers>(l.pageWorkers, l.pagesWaiting, 0);
  // Verifications yield to the event loop and the pages, so that a hall busy verifying still
  // shows its tables at once.
  s.submissions = std::make_unique<Workers>(l.submissionWorkers, l.submissionsWaiting, 5);

  s.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  int pipe[2];
  if (s.epoll < 0 || ::pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    return "cannot watch the connections";
  }
  s.wake = pipe[0];
  s.wakeWrite = pipe[1];
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = s.wake;
  ::epoll_ctl(s.epoll, EPOLL_CTL_ADD, s.wake, &event);
  s.watcher = std::thread([&s] { s.watch(); });

  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  s.daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Impl::onRequest, &s,
      MHD_OPTION_EXTERNAL_LOGGER, &Impl::onLibraryMessage, &s,
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listener),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(std::max(1, l.loopThreads)),
      MHD_OPTION_CONNECTION_LIMIT, l.connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, l.perAddress,
      MHD_OPTION_CONNECTION_TIMEOUT, l.idleSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, l.connectionMemory,
      MHD_OPTION_NOTIFY_CONNECTION, &Impl::onConnection, &s,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, &s,
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::onCompleted, &s,
      MHD_OPTION_END);
  if (s.daemon == nullptr) return "the HTTP server did not start";
  return std::nullopt;
}

void HttpServer::stop(std::chrono::milliseconds finish) {
  Impl& s = *impl_;
  if (s.daemon == nullptr) {
    if (s.watcher.joinable() && s.wakeWrite >= 0) {
      s.ending = true;
      s.poke();
      s.watcher.join();
    }
    return;
  }
  s.stopping = true;
  // No new connection: the listening socket is closed, so that clients are refused at once.
  const MHD_socket listening = MHD_quiesce_daemon(s.daemon);
  if (listening != MHD_INVALID_SOCKET) ::close(listening);
  {
    std::unique_lock lock(s.mutex);
    s.settled.wait_for(lock, finish, [&s] { return s.answering == 0; });
  }
  // Every worker's job ends with its connection resumed: none may be left suspended when the
  // library stops.
  s.pages->finish();
  s.submissions->finish();
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
  s.ending = true;
  s.poke();
  s.watcher.join();
  for (const auto& [fd, until] : s.lingering) ::close(fd);
  s.lingering.clear();
  ::close(s.epoll);
  ::close(s.wake);
  ::close(s.wakeWrite);
}

std::optional<std::string> listenOn(const std::string& host, int& port, int& listener) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0) {
    return "no such address";
  }
  std::string reason = "no address to listen on";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
      reason = std::strerror(errno);
      ::close(fd);
      continue;
    }
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
    port = ntohs(bound.ss_family == AF_INET6
                     ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    listener = fd;
    ::freeaddrinfo(found);
    return std::nullopt;
  }
  ::freeaddrinfo(found);
  return reason;
}

}  // namespace hall
