// A recording posted to a hall with cpp-httplib, which takes https through OpenSSL.
#include "hall/post.h"

#include <httplib.h>

#include <algorithm>
#include <ctime>

namespace hall {

// Sends one recording in a blocking POST and reports the outcome in Posted instead of throwing on
// a failed request. Whole seconds are used, rounded down: 2500 ms gives 2, 300 ms gives 1. An HTTP
// error status still counts as reached; without a response, only why is filled.
Posted postRecording(const HallAddress& hall, const std::string& recording,
                     std::chrono::milliseconds timeout) {
  httplib::Client client(originOf(hall));
  const auto seconds =
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
  client.set_connection_timeout(seconds, 0);
  client.set_read_timeout(seconds, 0);
  client.set_write_timeout(seconds, 0);
  const auto result = client.Post(hall.base + "/api/recordings", recording, "application/x-asciicast");
  Posted posted;
  if (!result) {
    posted.why = httplib::to_string(result.error());
    return posted;
  }
  posted.reached = true;
  posted.status = result->status;
  posted.body = result->body;
  return posted;
}

}  // namespace hall
