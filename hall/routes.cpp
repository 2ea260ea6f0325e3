// The hall's routes, one handler each: each reads its request, asks the service, and answers.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/daily.h"
#include "hall/page.h"
#include "hall/server.h"

namespace hall {

namespace {

using nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr const char* kHtml = "text/html; charset=utf-8";
// In seconds, for the 503s made here; a submission's 503 carries the service's own retryAfter
// instead.
constexpr int kRetryAfter = 2;

Response answerJson(int status, const json& body) {
  Response res;
  res.status = status;
  res.type = kJson;
  // dump() throws on a string that is not valid UTF-8; within a route, answer() turns that into a
  // 500.
  res.body = body.dump();
  return res;
}

// The hall's own pages run no script and load nothing from elsewhere; the watch page frames the
// browser edition of the same hall; the pages' icon is an empty one of their own (data:).
Response ownPage(std::string page) {
  Response res;
  res.type = kHtml;
  res.body = std::move(page);
  res.headers.emplace_back(
      "Content-Security-Policy",
      "default-src 'none'; style-src 'unsafe-inline'; frame-src 'self'; img-src 'self' data:");
  return res;
}

Response unavailable(std::string message) {
  Response res = answerJson(503, {{"error", std::move(message)}});
  res.headers.emplace_back("Retry-After", std::to_string(kRetryAfter));
  return res;
}

// The number of /recordings/ID.cast and /watch/ID: 1 to 18 digits, the whole of what is left.
std::optional<long> idOf(std::string_view digits) {
  long id = 0;
  // Eighteen digits stay below the largest 64-bit long, about 9.2e18, and where long is narrower
  // from_chars reports the overflow. Leading zeros are let through, so "007" is 7.
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (err != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

// The name of a file of the browser edition in /play/NAME: letters, digits, '.', '_', '-'.
bool fileName(std::string_view name) {
  // An empty name passes, which route() counts on: it turns /play/ into index.html. A '/' is not
  // in the set, so "a/b" is refused.
  return name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") ==
         std::string_view::npos;
}

std::string typeOf(const std::filesystem::path& path) {
  // The last extension alone, case and all: "a.js.map" gives ".map" and "A.PNG" gives ".PNG", so
  // both end as application/octet-stream.
  const std::string ext = path.extension().string();
  if (ext == ".html") return kHtml;
  if (ext == ".js") return "text/javascript";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".css") return "text/css";
  if (ext == ".json") return kJson;
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".txt" || ext == ".HLP") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// What became of a submission, in a few words for the log.
std::string verdictOf(const Answer& answer) {
  if (answer.status == 200) {
    const std::size_t games = answer.body.contains("games") ? answer.body["games"].size() : 0;
    if (games == 0) return "no won game";
    return "entered " + std::to_string(games) + (games == 1 ? " game" : " games");
  }
  const std::string error = answer.body.value("error", "");
  return answer.status == 422 ? "differs: " + error : error;
}

}  // namespace

WebFiles loadWebFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  const auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  // Tells whether path names a regular file; it copies nothing. With the error code a missing file
  // gives false rather than an exception, which the probes for .gz and .br rely on.
  const auto copy = [](const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
  };
  WebFiles web;
  // Throws when dir cannot be read; serveMain catches that and ends the program before it serves.
  for (const auto& item : fs::directory_iterator(dir)) {
    if (!item.is_regular_file()) continue;
    const fs::path& path = item.path();
    const std::string ext = path.extension().string();
    // A compressed file is left out only when the file it belongs to is there: app.js.gz beside
    // app.js is skipped, while a lone data.gz is loaded under its own name as
    // application/octet-stream.
    if ((ext == ".gz" || ext == ".br") && copy(fs::path(path).replace_extension())) continue;
    WebFiles::File file{typeOf(path), read(path), {}, {}};
    // The build's compressed copies where it made them; otherwise gzip, once here, for the
    // types worth it.
    if (fs::path gz = path.string() + ".gz"; copy(gz)) {
      file.gzip = read(gz);
    } else if (compressible(file.type)) {
      file.gzip = gzipped(file.bytes);
    }
    if (fs::path br = path.string() + ".br"; copy(br)) file.brotli = read(br);
    web.files[path.filename().string()] = std::move(file);
  }
  return web;
}

// Both references are kept, so the service and the files must outlive this object; serveMain
// declares them before it.
Routes::Routes(Service& service, const WebFiles& web, std::size_t maxBody)
    : service_(service), web_(web), maxBody_(maxBody) {}

// Sorts a request by the kind of work it is, without answering it. The kPage paths are those whose
// handlers ask the service, and so the database; a GET under /play/ is answered from memory and is
// kAtOnce. A new route that reads the storage has to be added here as well as in route().
Handler::Work Routes::work(std::string_view method, std::string_view path) const {
  if (method == "POST" && path == "/api/recordings") return Work::kSubmission;
  if (method != "GET") return Work::kAtOnce;
  if (path == "/" || path == "/api/hall" || path.starts_with("/recordings/") ||
      path.starts_with("/watch/")) {
    return Work::kPage;
  }
  return Work::kAtOnce;
}

Response Routes::refusal(int status) const {
  if (status == 413) {
    return answerJson(413, {{"error", "a recording is at most " +
                                          std::to_string(maxBody_ / (1024 * 1024)) + " MB"}});
  }
  if (status == 503) return unavailable("the hall is busy just now; try again shortly");
  if (status == 404) return answerJson(404, {{"error", "no such page"}});
  if (status == 400) return answerJson(400, {{"error", "bad request"}});
  return answerJson(status, {{"error", "the request was refused"}});
}

// Keeps the exceptions of route() from reaching the server: an unreachable database becomes a 503
// that invites another try, anything else a plain 500 without detail.
Response Routes::answer(const Request& req) const {
  try {
    return route(req);
  } catch (const StorageUnavailable&) {
    return unavailable("the hall's database cannot be reached just now; try again shortly");
  } catch (...) {
    return answerJson(500, {{"error", "the hall failed to answer"}});
  }
}

Response Routes::route(const Request& req) const {
  const std::string_view path = req.path;
  // HEAD takes the same path as GET and gets the same Response, body included.
  const bool get = req.method == "GET" || req.method == "HEAD";

  if (req.method == "POST" && path == "/api/recordings") {
    const Answer answer = service_.submit(req.body);
    Response res = answerJson(answer.status, answer.body);
    if (answer.retryAfter) {
      res.headers.emplace_back("Retry-After", std::to_string(*answer.retryAfter));
    }
    res.verdict = verdictOf(answer);
    return res;
  }
  if (!get) return refusal(404);

  if (path == "/api/hall") {
    std::optional<int> level;
    std::optional<std::string> day;
    if (const auto text = req.param("level")) {
      // The length is checked first, so an empty value never reaches the [0], and "12" is refused
      // instead of being read as 1. A request with no level leaves it unset, which asks for every
      // level.
      if (text->size() != 1 || (*text)[0] < '0' || (*text)[0] > '4') {
        return answerJson(400, {{"error", "level is 0 to 4"}});
      }
      level = (*text)[0] - '0';
    }
    if (const auto text = req.param("day")) {
      // parseDay only judges the text here; the service is given the text itself, and with no day
      // it shows today's.
      if (!driver::parseDay(*text)) return answerJson(400, {{"error", "day is YYYY-MM-DD"}});
      day = *text;
    }
    return answerJson(200, service_.hall(level, day));
  }

  if (path == "/") return ownPage(hallPage(service_.hall(std::nullopt, std::nullopt)));

  // A recording is served once it may be watched: not while its galaxy is today's (403, saying
  // from when), so that no one replays the keys of today's table under initials of their own.
  constexpr std::string_view kRecordings = "/recordings/";
  constexpr std::string_view kCast = ".cast";
  // The size test asks for at least one character between the two: /recordings/.cast fails it. In
  // /recordings/12.cast, 19 characters long, the prefix takes 12 and the ending 5, which leaves
  // the 2 of the id.
  if (path.starts_with(kRecordings) && path.ends_with(kCast) &&
      path.size() > kRecordings.size() + kCast.size()) {
    if (const auto id = idOf(path.substr(kRecordings.size(),
                                         path.size() - kRecordings.size() - kCast.size()))) {
      const Answer may = service_.watchable(*id);
      if (may.status != 200) return answerJson(may.status, may.body);
      auto body = service_.recordingOf(*id);
      if (!body) return answerJson(404, {{"error", "no such recording"}});
      Response res;
      res.type = "application/x-asciicast";
      res.body = std::move(*body);
      return res;
    }
  }

  constexpr std::string_view kWatch = "/watch/";
  if (path.starts_with(kWatch)) {
    if (const auto id = idOf(path.substr(kWatch.size()))) {
      const Answer may = service_.watchable(*id);
      if (may.status != 200) return answerJson(may.status, may.body);
      return ownPage(watchPage(*id));
    }
  }

  if (path == "/play") {
    // Relative links in index.html resolve against the last '/', so the page has to be opened as
    // /play/ and not as /play.
    Response res;
    res.status = 302;
    res.headers.emplace_back("Location", "/play/");
    return res;
  }
  constexpr std::string_view kPlay = "/play/";
  if (path.starts_with(kPlay) && fileName(path.substr(kPlay.size()))) {
    std::string name(path.substr(kPlay.size()));
    if (name.empty()) name = "index.html";
    const auto file = web_.files.find(name);
    if (file == web_.files.end()) {
      return answerJson(404, {{"error", web_.files.empty()
                                            ? "this hall serves no browser edition"
                                            : "no such file of the browser edition"}});
    }
    Response res;
    res.type = file->second.type;
    res.fixed = file->second.bytes;
    // An empty string stands for no compressed copy, so the field stays unset instead of offering
    // an empty body.
    if (!file->second.gzip.empty()) res.fixedGzip = file->second.gzip;
    if (!file->second.brotli.empty()) res.fixedBrotli = file->second.brotli;
    return res;
  }

  return refusal(404);
}

}  // namespace hall
