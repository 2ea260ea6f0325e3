// The service: admission, verification, entry, and the tables.
#include "hall/service.h"

#include <openssl/evp.h>

#include <algorithm>
#include <ctime>

#include "driver/daily.h"
#include "recording/cast.h"

namespace hall {

namespace {

using nlohmann::json;

// Leaves retryAfter empty; the callers that answer 503 fill it in.
Answer error(int status, const std::string& message) {
  return Answer{status, json{{"error", message}}, std::nullopt};
}

// A moment in UTC, as strftime writes it.
std::string utcText(std::chrono::system_clock::time_point when, const char* format) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// As the entries keep it: "2026-12-25T10:00:00Z".
std::string utcStamp(std::chrono::system_clock::time_point when) {
  return utcText(when, "%Y-%m-%dT%H:%M:%SZ");
}

// To the minute, as the refusals say it: "2027-01-05 00:00 UTC".
std::string minuteText(std::chrono::system_clock::time_point when) {
  return utcText(when, "%Y-%m-%d %H:%M UTC");
}

// A field of the text that a game's key hashes: its length, then its bytes.
void field(std::string& text, std::string_view bytes) {
  text += std::to_string(bytes.size());
  text += ':';
  text += bytes;
}

// The day of the verdict's galaxy: the day its header names, when the seed is that day's. A day
// named over another seed was not played: it is no more part of the game than its title.
std::optional<std::string> galaxyDay(const recording::Verdict& v) {
  if (!v.daily) return std::nullopt;
  const std::optional<driver::Day> day = driver::parseDay(*v.daily);
  if (!day || driver::dailySeed(*day) != v.seed) return std::nullopt;
  return driver::dayText(*day);
}

// The next UTC midnight after the moment.
std::chrono::system_clock::time_point nextDay(std::chrono::system_clock::time_point when) {
  return driver::utcDay(when) + std::chrono::days(1);
}

// A turn at verification for as long as it lives.
class Turn {
 public:
  // Only keeps the references: the caller must have raised the count already, under the mutex.
  Turn(std::mutex& m, std::condition_variable& cv, int& verifying) : m_(m), cv_(cv), n_(verifying) {}
  ~Turn() {
    {
      // The count is lowered under the mutex, so a waiter cannot test it and fall asleep in
      // between. This runs when the verifier throws too, so a turn is not lost.
      std::lock_guard lock(m_);
      --n_;
    }
    // One turn came free, so one waiter is enough; it is woken after the mutex is released and
    // need not block on it.
    cv_.notify_one();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  std::mutex& m_;
  std::condition_variable& cv_;
  int& n_;
};

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // Each byte gives two digits, the high half first: 175 is 10 and 15, written "af". The 32
    // bytes of the digest make 64 characters.
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

std::string gameKey(const recording::Verdict& v, const recording::GameOutcome& g) {
  // The first field names how the key is made (sql::kKeyVersion), so that no key made another
  // way, as those of the games entered before schema step 4 were, is ever the same.
  std::string text;
  field(text, "zelmo-hall game 2");
  field(text, std::to_string(v.rules));
  // The seed names the galaxy, a day's included: the same keys over a day's seed, whether the
  // sitting was started as that day's or by the seed, are the same game.
  field(text, std::to_string(v.seed));
  field(text, std::string_view(v.keys).substr(0, std::min(g.keysEnd, v.keys.size())));
  return sha256Hex(text);
}

std::string keptInitials(std::string_view initials) {
  std::size_t end = 0;
  int characters = 0;
  for (; end < initials.size(); ++end) {
    // Every byte but a continuation byte (10xxxxxx) begins a character.
    const bool begins = (static_cast<unsigned char>(initials[end]) & 0xc0) != 0x80;
    if (begins && ++characters > 3) break;
  }
  return std::string(initials.substr(0, end));
}

std::optional<std::chrono::system_clock::time_point> hiddenUntil(
    std::uint32_t seed, std::chrono::system_clock::time_point now) {
  if (seed != driver::dailySeed(driver::utcDay(now))) return std::nullopt;
  return nextDay(now);
}

json entryJson(const Entry& e, std::chrono::system_clock::time_point now) {
  const auto hidden = hiddenUntil(e.seed, now);
  const std::string recording = std::to_string(e.recording);
  return json{{"id", e.id},
              {"recording", e.recording},
              {"game", e.game.number},
              {"initials", e.game.initials},
              {"level", e.game.level},
              {"deflectors", e.game.deflectors},
              {"rating", e.game.rating},
              {"cruisers", e.game.cruisers},
              {"years", e.game.years},
              {"stardate", e.game.stardate},
              {"seed", e.seed},
              {"day", e.day ? json(*e.day) : json(nullptr)},
              {"program", e.program},
              {"received", e.received},
              {"watch", hidden ? json(nullptr) : json("/watch/" + recording)},
              {"cast", hidden ? json(nullptr) : json("/recordings/" + recording + ".cast")},
              {"watchFrom", hidden ? json(utcStamp(*hidden)) : json(nullptr)}};
}

Service::Service(Storage& storage, Verifier verifier, ServiceLimits limits, Now now)
    : storage_(storage), verify_(std::move(verifier)), limits_(limits), now_(std::move(now)) {}

std::string Service::today() const { return driver::dayText(driver::utcDay(now_())); }

Answer Service::watchable(long id) {
  const std::optional<std::uint32_t> seed = storage_.recordingSeed(id);
  if (!seed) return error(404, "no such recording");
  const auto now = now_();
  if (const auto hidden = hiddenUntil(*seed, now)) {
    Answer later = error(403, "the games of today's galaxy (" +
                                  driver::dayText(driver::utcDay(now)) +
                                  ") can be watched from " + minuteText(*hidden));
    later.body["watchFrom"] = utcStamp(*hidden);
    return later;
  }
  return Answer{200, json::object(), std::nullopt};
}

Answer Service::submit(std::string_view body) {
  // The server has the same limit, but the service can be called without it and so checks for
  // itself.
  if (body.size() > limits_.maxBody) {
    return error(413, "a recording is at most " + std::to_string(limits_.maxBody) + " bytes");
  }
  {
    std::unique_lock lock(mutex_);
    // With 4 verifying and 16 waiting, the next one is refused at once and holds no thread. Both
    // counts are read and changed only under mutex_.
    if (verifying_ >= limits_.verifying && waiting_ >= limits_.waiting) {
      Answer busy = error(503, "the hall is busy verifying other games; try again shortly");
      busy.retryAfter = limits_.retryAfter;
      return busy;
    }
    ++waiting_;
    // The wait releases the mutex while it sleeps and tests the count again on each waking. If a
    // turn is free it does not sleep at all.
    turn_.wait(lock, [&] { return verifying_ < limits_.verifying; });
    --waiting_;
    // Raised before the lock is released, so no other request can take the same turn. The Turn
    // below lowers it again.
    ++verifying_;
  }
  recording::Verdict verdict;
  {
    // The verifier runs without the mutex, so several can work at once. The turn ends with this
    // block, before the storage is used, so a slow database does not hold up verification.
    Turn turn(mutex_, turn_, verifying_);
    verdict = verify_(body, limits_.verify);
  }
  switch (verdict.status) {
    case recording::Verdict::Status::kNotARecording:
      return error(400, verdict.reason.empty() ? "not a recording" : verdict.reason);
    case recording::Verdict::Status::kDiffers:
      return error(422, verdict.reason);
    case recording::Verdict::Status::kGenuine:
      break;
  }
  try {
    // Only a storage that cannot be reached becomes a 503 here. Other exceptions go on to the
    // server's handler, which answers 500.
    return entered(verdict, body);
  } catch (const StorageUnavailable& e) {
    Answer busy = error(503, "the hall's database cannot be reached just now; try again shortly");
    busy.retryAfter = limits_.retryAfter;
    return busy;
  }
}

Answer Service::entered(const recording::Verdict& verdict, std::string_view body) {
  const auto now = now_();
  const std::string today = driver::dayText(driver::utcDay(now));
  Submission sub;
  for (const recording::GameOutcome& g : verdict.games) {
    if (g.end != recording::GameOutcome::End::kWon) continue;
    sub.games.push_back(WonGame{g.number, keptInitials(g.initials), g.level, g.deflectors,
                                g.rating, g.cruisers, g.years, g.stardate, gameKey(verdict, g)});
  }
  if (sub.games.empty()) {
    return Answer{200, json{{"games", json::array()}, {"message", "no won game: nothing kept"}},
                  std::nullopt};
  }
  sub.hash = sha256Hex(body);
  sub.body = std::string(body);
  // The program that the recording names is its own say; the one that verified it is this.
  sub.program = recording::programVersion();
  sub.seed = verdict.seed;
  // An earlier day's galaxy played today enters the all-time tables only, and so does a
  // recording whose header names today but whose seed is not today's galaxy.
  if (galaxyDay(verdict) == today) sub.day = today;
  sub.received = utcStamp(now);
  const Added added = storage_.add(sub);
  if (added.duplicate) return already(added.existing, now);
  json games = json::array();
  for (const Entry& e : added.entries) {
    json g = entryJson(e, now);
    g["today"] = e.day ? json(storage_.place({e.game.level, e.game.deflectors, e.day}, e))
                       : json(nullptr);
    g["allTime"] = storage_.place({e.game.level, e.game.deflectors, std::nullopt}, e);
    games.push_back(std::move(g));
  }
  const auto hidden = hiddenUntil(sub.seed, now);
  return Answer{200,
                json{{"recording", added.recording},
                     {"watch", hidden ? json(nullptr)
                                      : json("/watch/" + std::to_string(added.recording))},
                     {"watchFrom", hidden ? json(utcStamp(*hidden)) : json(nullptr)},
                     {"games", std::move(games)}},
                std::nullopt};
}

// 409: every game of the recording is in the hall already. The answer names the entries that
// they are, the first of them at the top, with the link to watch it or from when it can be.
Answer Service::already(const std::vector<Entry>& entries,
                        std::chrono::system_clock::time_point now) const {
  if (entries.empty()) return error(409, "this recording is in the hall of fame already");
  std::string ids;
  json list = json::array();
  for (const Entry& e : entries) {
    ids += (ids.empty() ? "" : ", ") + std::to_string(e.id);
    list.push_back(entryJson(e, now));
  }
  const json& first = list.front();
  Answer a = error(409, entries.size() == 1
                            ? "this game is in the hall of fame already, as entry " + ids
                            : "these games are in the hall of fame already, as entries " + ids);
  a.body["id"] = first["id"];
  a.body["recording"] = first["recording"];
  a.body["watch"] = first["watch"];
  a.body["watchFrom"] = first["watchFrom"];
  a.body["entries"] = std::move(list);
  return a;
}

json Service::hall(std::optional<int> level, std::optional<std::string> day, int most) {
  const auto now = now_();
  const std::string shown = day ? *day : driver::dayText(driver::utcDay(now));
  json tables = json::array();
  for (int l = 0; l <= 4; ++l) {
    if (level && *level != l) continue;
    for (bool deflectors : {false, true}) {
      for (bool daily : {true, false}) {
        const TableKey key{l, deflectors, daily ? std::optional<std::string>(shown) : std::nullopt};
        json entries = json::array();
        for (const Entry& e : storage_.table(key, most)) entries.push_back(entryJson(e, now));
        tables.push_back(json{{"level", l},
                              {"deflectors", deflectors},
                              {"day", daily ? json(shown) : json(nullptr)},
                              {"entries", std::move(entries)}});
      }
    }
  }
  json latest = json::array();
  for (const Entry& e : storage_.latest(most)) latest.push_back(entryJson(e, now));
  return json{{"day", shown}, {"tables", std::move(tables)}, {"latest", std::move(latest)}};
}

}  // namespace hall
