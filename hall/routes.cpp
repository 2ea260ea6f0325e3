// The hall's routes, one handler each: each reads its request, asks the service, and answers.
#include <httplib.h>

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

// The hall's own pages run no script and load nothing from elsewhere; the watch page frames the
// browser edition of the same hall.
void ownPage(httplib::Response& res, std::string page) {
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-src 'self'; img-src 'self'");
  res.set_content(std::move(page), kHtml);
}

void answerJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

void unavailable(httplib::Response& res, int retryAfter) {
  res.set_header("Retry-After", std::to_string(retryAfter));
  answerJson(res, 503, {{"error", "the hall's database cannot be reached just now; try again "
                                  "shortly"}});
}

std::optional<long> idOf(const std::string& digits) {
  long id = 0;
  const auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (err != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return id;
}

std::string typeOf(const std::filesystem::path& path) {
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

}  // namespace

WebFiles loadWebFiles(const std::string& dir) {
  WebFiles web;
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    web.files[item.path().filename().string()] = {typeOf(item.path()), bytes.str()};
  }
  return web;
}

void addRoutes(httplib::Server& server, Service& service, const WebFiles& web,
               std::size_t maxBody) {
  const int retryAfter = 2;
  // A request larger than a recording is refused before its body is read.
  server.set_payload_max_length(maxBody);
  server.set_read_timeout(5, 0);
  server.set_write_timeout(10, 0);
  server.set_keep_alive_timeout(5);
  server.set_keep_alive_max_count(100);

  server.Post("/api/recordings", [&service](const httplib::Request& req, httplib::Response& res) {
    const Answer answer = service.submit(req.body);
    if (answer.retryAfter) res.set_header("Retry-After", std::to_string(*answer.retryAfter));
    answerJson(res, answer.status, answer.body);
  });

  server.Get("/api/hall", [&service](const httplib::Request& req, httplib::Response& res) {
    std::optional<int> level;
    std::optional<std::string> day;
    if (req.has_param("level")) {
      const std::string text = req.get_param_value("level");
      if (text.size() != 1 || text[0] < '0' || text[0] > '4') {
        answerJson(res, 400, {{"error", "level is 0 to 4"}});
        return;
      }
      level = text[0] - '0';
    }
    if (req.has_param("day")) {
      const std::string text = req.get_param_value("day");
      if (!driver::parseDay(text)) {
        answerJson(res, 400, {{"error", "day is YYYY-MM-DD"}});
        return;
      }
      day = text;
    }
    answerJson(res, 200, service.hall(level, day));
  });

  server.Get("/", [&service](const httplib::Request&, httplib::Response& res) {
    ownPage(res, hallPage(service.hall(std::nullopt, std::nullopt)));
  });

  // A recording is served once it may be watched: not while its galaxy is today's (403, saying
  // from when), so that no one replays the keys of today's table under initials of their own.
  server.Get(R"(/recordings/(\d{1,18})\.cast)",
             [&service](const httplib::Request& req, httplib::Response& res) {
               const auto id = idOf(req.matches[1]);
               if (!id) {
                 answerJson(res, 404, {{"error", "no such recording"}});
                 return;
               }
               const Answer may = service.watchable(*id);
               if (may.status != 200) {
                 answerJson(res, may.status, may.body);
                 return;
               }
               const auto body = service.recordingOf(*id);
               if (!body) {
                 answerJson(res, 404, {{"error", "no such recording"}});
                 return;
               }
               res.set_content(*body, "application/x-asciicast");
             });

  server.Get(R"(/watch/(\d{1,18}))", [&service](const httplib::Request& req, httplib::Response& res) {
    const auto id = idOf(req.matches[1]);
    if (!id) {
      answerJson(res, 404, {{"error", "no such recording"}});
      return;
    }
    const Answer may = service.watchable(*id);
    if (may.status != 200) {
      answerJson(res, may.status, may.body);
      return;
    }
    ownPage(res, watchPage(*id));
  });

  server.Get("/play", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/play/");
  });
  server.Get(R"(/play/([A-Za-z0-9._-]*))", [&web](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    if (name.empty()) name = "index.html";
    const auto file = web.files.find(name);
    if (file == web.files.end()) {
      answerJson(res, 404, {{"error", web.files.empty() ? "this hall serves no browser edition"
                                                        : "no such file of the browser edition"}});
      return;
    }
    res.set_content(file->second.bytes, file->second.type.c_str());
  });

  // No answer is taken for another type than it says: a recording is never read as a page.
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
  });

  server.set_exception_handler(
      [retryAfter](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
          std::rethrow_exception(ep);
        } catch (const StorageUnavailable&) {
          unavailable(res, retryAfter);
        } catch (const std::exception& e) {
          answerJson(res, 500, {{"error", "the hall failed to answer"}});
        } catch (...) {
          answerJson(res, 500, {{"error", "the hall failed to answer"}});
        }
      });
  // The library's own refusals (a bad request line, a body too large, no such route) answer in
  // JSON like the rest.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string message = "no such page";
    if (res.status == 413) message = "a recording is at most 2 MB";
    else if (res.status == 400) message = "bad request";
    else if (res.status != 404) message = "the request was refused";
    answerJson(res, res.status, {{"error", message}});
  });
}

}  // namespace hall
