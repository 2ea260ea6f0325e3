// The service: admission, verification, entry, and the tables.
#include "hall/service.h"

#include <openssl/evp.h>

#include <cstdio>
#include <ctime>

#include "driver/daily.h"

namespace hall {

namespace {

using nlohmann::json;

// Leaves retryAfter empty; the callers that answer 503 fill it in.
Answer error(int status, const std::string& message) {
  return Answer{status, json{{"error", message}}, std::nullopt};
}

std::string utcStamp(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  // The caller's own buffer is filled, since requests run on several threads and gmtime would
  // share one among them. Time 0 gives "1970-01-01T00:00:00Z".
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The key of a game: the same outcome of the same place in the same sitting is the same game.
std::string gameKey(const recording::Verdict& v, const recording::GameOutcome& g) {
  char stardate[32];
  // Three decimals give the float one fixed spelling, so equal stardates give equal text.
  std::snprintf(stardate, sizeof stardate, "%.3f", static_cast<double>(g.stardate));
  // The bars keep neighbouring numbers apart: 1 and 12 would otherwise read like 11 and 2. The
  // keys are stored, so a change to the fields, their order or their format would let games
  // already entered come in again.
  const std::string text = v.program + "|" + std::to_string(v.seed) + "|" + (v.daily ? *v.daily : "") +
                           "|" + std::to_string(g.number) + "|" + std::to_string(g.level) + "|" +
                           (g.deflectors ? "Y" : "N") + "|" + stardate + "|" +
                           std::to_string(g.cruisers) + "|" + std::to_string(g.years) + "|" +
                           std::to_string(g.rating) + "|" + g.initials;
  return sha256Hex(text);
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

// The two links use the recording's id and not the entry's, because several games may come from
// one recording. Their paths must match the patterns in addRoutes.
json entryJson(const Entry& e) {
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
              {"watch", "/watch/" + std::to_string(e.recording)},
              {"cast", "/recordings/" + std::to_string(e.recording) + ".cast"}};
}

Service::Service(Storage& storage, Verifier verifier, ServiceLimits limits, Now now)
    : storage_(storage), verify_(std::move(verifier)), limits_(limits), now_(std::move(now)) {}

std::string Service::today() const { return driver::dayText(driver::utcDay(now_())); }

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
  // The clock is read once, so the day, the daily seed and the stamp agree even when midnight
  // passes meanwhile.
  const auto now = now_();
  const std::string today = driver::dayText(driver::utcDay(now));
  Submission sub;
  for (const recording::GameOutcome& g : verdict.games) {
    if (g.end != recording::GameOutcome::End::kWon) continue;
    sub.games.push_back(WonGame{g.number, g.initials, g.level, g.deflectors, g.rating, g.cruisers,
                                g.years, g.stardate, gameKey(verdict, g)});
  }
  // A recording without a won game is genuine but not stored, hence 200 and not an error.
  if (sub.games.empty()) {
    return Answer{200, json{{"games", json::array()}, {"message", "no won game: nothing kept"}},
                  std::nullopt};
  }
  // The hash covers the bytes as sent and finds the same file sent again; the game keys find the
  // same game inside a different file.
  sub.hash = sha256Hex(body);
  sub.body = std::string(body);
  sub.program = verdict.program;
  sub.seed = verdict.seed;
  // An earlier day's galaxy played today enters the all-time tables only, and so does a
  // recording whose header names today but whose seed is not today's galaxy.
  if (verdict.daily && *verdict.daily == today &&
      verdict.seed == driver::dailySeed(driver::utcDay(now))) {
    sub.day = today;
  }
  sub.received = utcStamp(now);
  const Added added = storage_.add(sub);
  // This also covers a new file whose won games are all known already.
  if (added.duplicate) return error(409, "this recording is in the hall of fame already");
  json games = json::array();
  // Only newly entered games are listed; one that was known before is left out of the answer.
  for (const Entry& e : added.entries) {
    json g = entryJson(e);
    // An entry without a day stands in no day's table, so its place there is null.
    g["today"] = e.day ? json(storage_.place({e.game.level, e.game.deflectors, e.day}, e))
                       : json(nullptr);
    g["allTime"] = storage_.place({e.game.level, e.game.deflectors, std::nullopt}, e);
    games.push_back(std::move(g));
  }
  return Answer{200,
                json{{"recording", added.recording},
                     {"watch", "/watch/" + std::to_string(added.recording)},
                     {"games", std::move(games)}},
                std::nullopt};
}

json Service::hall(std::optional<int> level, std::optional<std::string> day, int most) {
  // Settled once, so every table of the answer is of the same day.
  const std::string shown = day ? *day : today();
  json tables = json::array();
  for (int l = 0; l <= 4; ++l) {
    // Without a level there are 5 levels, 2 modes and 2 spans, or 20 tables; with one there are 4.
    // A level outside 0 to 4 would give none.
    if (level && *level != l) continue;
    for (bool deflectors : {false, true}) {
      for (bool daily : {true, false}) {
        const TableKey key{l, deflectors, daily ? std::optional<std::string>(shown) : std::nullopt};
        json entries = json::array();
        for (const Entry& e : storage_.table(key, most)) entries.push_back(entryJson(e));
        tables.push_back(json{{"level", l},
                              {"deflectors", deflectors},
                              {"day", daily ? json(shown) : json(nullptr)},
                              {"entries", std::move(entries)}});
      }
    }
  }
  json latest = json::array();
  // The latest entries are not narrowed by the level or the day asked for.
  for (const Entry& e : storage_.latest(most)) latest.push_back(entryJson(e));
  return json{{"day", shown}, {"tables", std::move(tables)}, {"latest", std::move(latest)}};
}

}  // namespace hall
