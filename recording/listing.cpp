// The listing of recordings.
#include "recording/listing.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "recording/cast.h"

namespace recording {

namespace fs = std::filesystem;

// Anything that readCast refuses becomes an empty result, so one bad file does not stop a listing.
std::optional<Summary> summarize(std::string_view text) {
  Cast cast;
  try {
    cast = readCast(text);
  } catch (const NotARecording&) {
    return std::nullopt;
  }
  Summary s;
  s.start = cast.header.timestamp;
  s.seed = cast.header.seed;
  // -1 means no win yet, so a win with rating 0 still counts as one.
  long bestRating = -1;
  bool lost = false, destructed = false;
  for (const Event& e : cast.events) {
    // Overwritten by each event, whatever its type, so the last one's time remains; with no events
    // it stays 0.
    s.millis = e.millis;
    if (e.type != 'm') continue;
    if (e.data.rfind("game ", 0) == 0) ++s.games;
    if (e.data.rfind("won: rating ", 0) == 0) {
      // 12 is the length of "won: rating ", so "won: rating 8040" yields 8040.
      bestRating = std::max(bestRating, std::strtol(e.data.c_str() + 12, nullptr, 10));
    }
    lost = lost || e.data.rfind("lost", 0) == 0;
    destructed = destructed || e.data == "self-destructed";
  }
  // The best result of all the games, not the last: a win at 8040 followed by a loss shows "won
  // 8040".
  s.best = bestRating >= 0 ? "won " + std::to_string(bestRating)
           : lost          ? "lost"
           : destructed    ? "self-destructed"
                           : "not finished";
  return s;
}

std::vector<Summary> listDirectory(const fs::path& dir) {
  std::vector<Summary> list;
  std::error_code ec;
  // Errors go to ec instead of being thrown; a directory that cannot be opened gives an empty
  // list.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() != ".cast" || !it->is_regular_file(ec)) continue;
    std::FILE* in = std::fopen(p.c_str(), "rb");
    if (in == nullptr) continue;
    std::string text;
    const ReadLimits limits;
    // One byte over the limit, so a file that is too long still arrives too long and is not cut to
    // a size that fits.
    text.resize(limits.maxBytes + 1);
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    if (auto s = summarize(text)) {
      s->file = p;
      list.push_back(*s);
    }
  }
  // Recordings with the same start are ordered by path, descending, so the order does not depend
  // on the directory's.
  std::sort(list.begin(), list.end(), [](const Summary& a, const Summary& b) {
    return a.start != b.start ? a.start > b.start : a.file > b.file;
  });
  return list;
}

std::string summaryLine(const Summary& s) {
  const std::time_t t = static_cast<std::time_t>(s.start);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%SZ", &utc);
  char line[256];
  std::snprintf(line, sizeof line, "%s  seed %-10u  %2d game%s  %-15s %8s  ", stamp, s.seed,
                s.games, s.games == 1 ? " " : "s", s.best.c_str(), clockText(s.millis).c_str());
  // The file name is added outside the fixed buffer, so a long one is not cut.
  return line + s.file.filename().string();
}

}  // namespace recording
