// The hall's service: what each request asks, answered apart from HTTP. A recording is taken
// only when the verifier replays it to its games; the verifier is given to the service (the
// program gives it `zelmo --verify`'s own), so that the service can be tried with any.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hall/storage.h"
#include "recording/verify.h"

namespace hall {

using Verifier =
    std::function<recording::Verdict(std::string_view, const recording::VerifyLimits&)>;
using Now = std::function<std::chrono::system_clock::time_point()>;

struct ServiceLimits {
  std::size_t maxBody = 2 * 1024 * 1024;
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
  // GET /recordings/ID.cast.
  std::optional<std::string> recordingOf(long id) { return storage_.recording(id); }
  // Today's day, YYYY-MM-DD (UTC).
  std::string today() const;

 private:
  Answer entered(const recording::Verdict& verdict, std::string_view body);

  Storage& storage_;
  Verifier verify_;
  ServiceLimits limits_;
  Now now_;
  std::mutex mutex_;
  std::condition_variable turn_;
  int verifying_ = 0;
  int waiting_ = 0;
};

// An entry as JSON, as the answers and the hall's tables show it.
nlohmann::json entryJson(const Entry& entry);

// SHA-256 of the bytes, in hex.
std::string sha256Hex(std::string_view bytes);

}  // namespace hall
