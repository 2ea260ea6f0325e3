// The hall's service: what each request asks, answered apart from HTTP. A recording is taken
// only when the verifier replays it to its games; the verifier is given to the service (the
// program gives it `zelmo --verify`'s own), so that the service can be tried with any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "hall/storage.h"
#include "recording/verify.h"

namespace hall {

using Verifier =
    std::function<recording::Verdict(std::string_view, const recording::VerifyLimits&)>;
using Now = std::function<std::chrono::system_clock::time_point()>;

struct ServiceLimits {
  std::size_t maxBody = recording::kLongestRecording;
  int verifying = 4;   // verifications at once
  int waiting = 16;    // verifications waiting for a turn; one more is told to come back later
  int retryAfter = 2;  // seconds, in the answer that says so
  recording::VerifyLimits verify;
};

// An answer: the HTTP status, its JSON body, and for 503 when to try again.
struct Answer {
  int status = 200;
  nlohmann::json body;
  std::optional<int> retryAfter;
};

class Service {
 public:
  Service(Storage& storage, Verifier verifier, ServiceLimits limits, Now now);

  // POST /api/recordings.
  Answer submit(std::string_view body);
  // GET /api/hall: the tables of one level (both modes) or of every level, of the day (today
  // when none) and of all time, and the latest entries.
  nlohmann::json hall(std::optional<int> level, std::optional<std::string> day, int most = 10);
  // Whether recording ID may be watched now: 200 (an empty body), 404 when there is none, or
  // 403 while its galaxy is the one of today's open table, with the moment from which it may be.
  Answer watchable(long id);
  // GET /recordings/ID.cast, once watchable() has said 200.
  std::optional<std::string> recordingOf(long id) { return storage_.recording(id); }
  // Today's day, YYYY-MM-DD (UTC).
  std::string today() const;

 private:
  Answer entered(const recording::Verdict& verdict, std::string_view body);
  Answer already(const std::vector<Entry>& entries,
                 std::chrono::system_clock::time_point now) const;

  Storage& storage_;
  Verifier verify_;
  ServiceLimits limits_;
  Now now_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int verifying_ = 0;
  int waiting_ = 0;
};

// An entry as JSON, as the answers and the hall's tables show it at the moment `now`: with the
// links to watch it, or, while its galaxy is today's, from when it can be watched.
nlohmann::json entryJson(const Entry& entry, std::chrono::system_clock::time_point now);

// The key of a won game in the hall: what was played, and nothing that the recording says of
// itself (its program, title, times or initials). The rules, the seed, the day when the seed is
// that day's galaxy, and the keys of the sitting up to the game's end, each field with its
// length before it, so that no two different games have the same text to hash. The same play
// sent again under any label, or copied from a watched recording, is the same game.
std::string gameKey(const recording::Verdict& verdict, const recording::GameOutcome& game);

// The initials as the game's own score file keeps them: the first three characters (of UTF-8,
// not bytes) of what the verdict gives.
std::string keptInitials(std::string_view initials);

// The moment from which the recordings of a game of this seed may be watched, when that is
// later than `now`: while the seed is the galaxy of today's table (UTC), its recordings would
// hand out the keys of that table's games, so they wait for the next UTC day.
std::optional<std::chrono::system_clock::time_point> hiddenUntil(
    std::uint32_t seed, std::chrono::system_clock::time_point now);

// SHA-256 of the bytes, in hex.
std::string sha256Hex(std::string_view bytes);

}  // namespace hall
