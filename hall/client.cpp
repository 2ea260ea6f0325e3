// Sending recordings to a hall. The send runs on a thread of its own so that the player waits
// for the budget at most, whatever the network does; a send still going when the budget is up
// is left to finish or fail by itself.
#include "hall/client.h"

#include <httplib.h>

#include <charconv>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "scores/endings.h"

namespace hall {

namespace {

// The state shared by the sending thread and the caller of sendRecording. The thread fills in the
// answer under the mutex and sets finished last; the caller sleeps on done until then or until its
// budget is up. reached stays false when the POST brought no answer, and status and body mean
// something only when it is true.
struct Pending {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool reached = false;
  int status = 0;
  std::string body;
};

}  // namespace

std::optional<HallAddress> parseHallUrl(std::string_view url) {
  HallAddress a;
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  a.scheme = std::string(url.substr(0, sep));
  if (a.scheme != "http" && a.scheme != "https") return std::nullopt;
  a.port = a.scheme == "https" ? 443 : 80;
  std::string_view rest = url.substr(sep + 3);
  const auto slash = rest.find('/');
  // Without a slash the position is npos, and substr then takes the whole rest as the authority.
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) a.base = std::string(rest.substr(slash));
  while (!a.base.empty() && a.base.back() == '/') a.base.pop_back();
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view port;
  // An IPv6 address stands in brackets, since its own colons would hide the port's. From
  // "[::1]:8080" the host becomes "::1" and the port "8080"; sendRecording puts the brackets back.
  // A bare colon after the bracket is refused.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
    if (after.size() == 1) return std::nullopt;
    authority = authority.substr(1, close - 1);
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
    if (port.empty()) return std::nullopt;
    authority = authority.substr(0, colon);
    // A second colon outside brackets is refused, as "::1" could not be told from a host with a
    // port. The character check below can therefore let colons through: only a bracketed address
    // still has one.
    if (authority.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (!port.empty()) {
    int n = 0;
    const auto [end, err] = std::from_chars(port.data(), port.data() + port.size(), n);
    // from_chars stops at the first character that is no digit, so the end must be compared too:
    // "80x" reads 80 but is refused. A number too large for int comes back as an error.
    if (err != std::errc() || end != port.data() + port.size() || n < 1 || n > 65535) {
      return std::nullopt;
    }
    a.port = n;
  }
  if (authority.empty()) return std::nullopt;
  for (char c : authority) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';
    if (!ok) return std::nullopt;
  }
  a.host = std::string(authority);
  return a;
}

std::string ordinal(long n) {
  // 11, 12 and 13 take "th" in every hundred: 111 leaves 11 and stays "111th", while 121 leaves 21
  // and becomes "121st".
  const long tens = n % 100;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

std::string outcomeLine(int status, std::string_view body) {
  // With exceptions off, a body that is not JSON gives a discarded value, which is no object. It
  // falls through to the line that names the status, even when that is 200.
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (status == 200 && answer.is_object()) {
    const auto games = answer.find("games");
    if (games == answer.end() || !games->is_array() || games->empty()) {
      return "The hall of fame keeps no game of this recording: it has no won game.";
    }
    // The line is about the game just ended: the last of the recording.
    const nlohmann::json& g = games->back();
    const std::string level = std::to_string(g.value("level", 0));
    if (g.contains("today") && g["today"].is_number()) {
      return "In the hall of fame: " + ordinal(g["today"].get<long>()) + " of today's level " +
             level + ".";
    }
    return "In the hall of fame: " + ordinal(g.value("allTime", 0L)) + " of level " + level + ".";
  }
  std::string reason;
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
    reason = answer["error"].get<std::string>();
  } else {
    reason = "the hall of fame answered " + std::to_string(status);
  }
  // One line of printable text, whatever the server sent.
  std::string line;
  // Control characters become spaces, so a line break in the server's text cannot split the line,
  // and at most 200 bytes of it are kept.
  for (char c : reason.substr(0, 200)) line += (static_cast<unsigned char>(c) < 32) ? ' ' : c;
  if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 32);
  if (!line.empty() && line.back() != '.') line += '.';
  return line;
}

Sent sendRecording(const HallAddress& hall, std::string recording, const std::string& kept,
                   std::chrono::milliseconds budget) {
  // Shared ownership keeps this state alive for whichever side ends last: the detached thread may
  // still write to it after the caller has returned. For the same reason the lambda copies the
  // address and path instead of referring to the caller's.
  auto pending = std::make_shared<Pending>();
  const std::string path = hall.base + "/api/recordings";
  std::thread([pending, hall, path, budget, body = std::move(recording)] {
    const std::string origin = hall.scheme + "://" +
                               (hall.host.find(':') != std::string::npos ? "[" + hall.host + "]"
                                                                         : hall.host) +
                               ":" + std::to_string(hall.port);
    httplib::Client client(origin);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(budget).count();
    // The client takes whole seconds here: a budget of 400 ms counts as 0 and is raised to 1. The
    // limits apply to connecting, reading and writing separately, so the thread can outlast the
    // budget.
    client.set_connection_timeout(std::max<time_t>(1, seconds), 0);
    client.set_read_timeout(std::max<time_t>(1, seconds), 0);
    client.set_write_timeout(std::max<time_t>(1, seconds), 0);
    const auto result = client.Post(path, body, "application/x-asciicast");
    // The lock is taken only after the network is done; held during the POST, it would keep the
    // caller from waking when its budget is up.
    std::lock_guard lock(pending->mutex);
    if (result) {
      pending->reached = true;
      pending->status = result->status;
      pending->body = result->body;
    }
    pending->finished = true;
    pending->done.notify_all();
  }).detach();

  std::unique_lock lock(pending->mutex);
  // The predicate covers a send that finished before the wait began, as well as spurious wakeups.
  // The lock is held again afterwards, so the fields can be read below.
  pending->done.wait_for(lock, budget, [&] { return pending->finished; });
  Sent sent;
  if (!pending->finished || !pending->reached) {
    sent.line = "The hall of fame at " + hall.host + " cannot be reached; the recording is kept: " +
                kept;
    return sent;
  }
  sent.reached = true;
  sent.status = pending->status;
  sent.line = outcomeLine(pending->status, pending->body);
  return sent;
}

std::string RecordingSender::send() {
  // The file is asked for at each send, so the bytes read are those of the recording as it stands
  // now.
  const auto file = recording_();
  if (!file) return "No recording of this game is being made: nothing was sent.";
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) return "The recording " + file->string() + " cannot be read: nothing was sent.";
  // The wait is one duration less the other, in place of the default budget in the header.
  return sendRecording(hall_, bytes.str(), file->string(),
                       scores::kHallHoldsTheGame - scores::kHallOutcomeShown)
      .line;
}

}  // namespace hall
