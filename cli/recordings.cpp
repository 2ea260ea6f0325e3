// The recordings on the command line.
#include "cli/recordings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "recording/listing.h"
#include "recording/verify.h"

namespace cli {

namespace fs = std::filesystem;

// Only these four lower-case words turn recording off; "OFF" or an empty value leaves it on, as an
// unset variable does.
bool recordingOff() {
  const char* value = std::getenv("ZELMO_RECORD");
  if (value == nullptr) return false;
  const std::string v = value;
  return v == "off" || v == "0" || v == "no" || v == "false";
}

namespace {

// A recording's name without its extension: its start (UTC) and seed.
std::string stampOf(std::time_t start, std::uint32_t seed) {
  std::tm utc{};
  gmtime_r(&start, &utc);
  // Written out by hand: the browser's C library formats times (strftime) in script, a
  // weight that its module would carry for this line alone.
  char stamp[64];
  // tm counts years from 1900 and months from 0, hence the two additions. Start 0 with seed 7
  // gives "1970-01-01T00-00-00Z-seed-7". The zero padding makes names sort as text in order of
  // their start.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return std::string(stamp) + "-seed-" + std::to_string(seed);
}

}  // namespace

fs::path recordingsFolder(const fs::path& dataDir) {
  // The rule of the saved game's names (platform::saveNames): a directory not made yet will be
  // the player's own.
  struct stat dir {};
  // Ownership decides, not permission to write. In a directory of another user the folder's name
  // ends in the player's id, such as "-1000", so players sharing the directory get separate
  // folders.
  const bool own = ::stat(dataDir.c_str(), &dir) < 0 || dir.st_uid == ::geteuid();
  if (own) return dataDir / kRecordingsDir;
  return dataDir / (std::string(kRecordingsDir) + "-" + std::to_string(::geteuid()));
}

platform::AppendPlace newRecording(const fs::path& dataDir, std::time_t start,
                                   std::uint32_t seed) {
  // Only composes the name and does not look whether it is taken, unlike newRecordingPath: the
  // same start and seed give the same path.
  return {recordingsFolder(dataDir) / (stampOf(start, seed) + ".cast"),
          platform::Making::kNewInFolder};
}

fs::path newRecordingPath(const fs::path& dir, std::time_t start, std::uint32_t seed) {
  const std::string name = stampOf(start, seed);
  std::error_code ec;
  fs::path path = dir / (name + ".cast");
  // symlink_status does not follow a link, so a dangling link also counts as taken. When "X.cast"
  // exists, "X-2.cast" is tried next, then "X-3.cast"; the numbers end at 999. Nothing is created
  // here.
  for (int n = 2; fs::exists(fs::symlink_status(path, ec)) && n < 1000; ++n) {
    path = dir / (name + "-" + std::to_string(n) + ".cast");
  }
  return path;
}

// Tries the working directory first, then the home, else gives the absolute path. With home
// /home/u, the file /home/u/games/a.cast shows as "a.cast" from /home/u/games and as
// "~/games/a.cast" from /tmp. The comparison is of path text only; links are not resolved.
std::string shownPath(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec).lexically_normal();
  auto below = [&](const fs::path& base) -> std::optional<fs::path> {
    // current_path gives an empty path when it fails, and this test then passes on to the next
    // base.
    if (base.empty()) return std::nullopt;
    const fs::path rel = absolute.lexically_relative(base.lexically_normal());
    if (rel.empty() || *rel.begin() == "..") return std::nullopt;
    return rel;
  };
  if (auto rel = below(fs::current_path(ec))) return rel->string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    if (auto rel = below(home)) return "~/" + rel->string();
  }
  return absolute.string();
}

// Nothing is returned when the file cannot be read, and `why` then says the reason. A result
// longer than `most` means too large, and its contents must not be used: they may be mere filler
// or a cut-off beginning. Callers therefore compare the size first.
std::optional<std::string> readBounded(const std::string& file, std::size_t most,
                                       std::string& why) {
  const int fd = file == "-" ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = std::strerror(errno);
    return std::nullopt;
  }
  // Zeroed so that, if fstat fails, the type tests below are false and the file is simply read.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (fd != STDIN_FILENO) ::close(fd);
    why = "a directory";
    return std::nullopt;
  }
  std::string bytes;
  // A file known to be larger is not read at all; one of unknown size is read one byte past
  // the limit, which is enough to say that it is too large.
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > most) {
    // Filler of one byte over the limit, carrying nothing but the news that the file is too large.
    bytes.assign(most + 1, '\0');
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // The reason is taken before close, which may change errno.
        why = std::strerror(errno);
        if (fd != STDIN_FILENO) ::close(fd);
        return std::nullopt;
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      // Ends the reading of a pipe that never closes; at most one buffer beyond the limit is held.
      if (bytes.size() > most) break;
    }
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return bytes;
}

int verifyRecording(const std::string& file, bool json, std::FILE* out, std::FILE* err) {
  const recording::VerifyLimits limits;
  std::string why;
  recording::Verdict verdict;
  if (const auto bytes = readBounded(file, limits.maxBytes, why)) {
    if (bytes->size() > limits.maxBytes) {
      // Only its size was looked at.
      verdict.reason = "too large (more than " + std::to_string(limits.maxBytes) + " bytes)";
    } else {
      verdict = recording::verify(*bytes, limits);
    }
  } else {
    verdict.reason = "cannot be read (" + why + ")";
  }
  // The numeric values of Verdict::Status are the function's result, so renumbering them changes
  // what callers receive. An unreadable or oversized file sets only the reason and keeps the
  // status a new Verdict starts with.
  const int status = static_cast<int>(verdict.status);
  // The JSON answer goes to `out` whatever the verdict, with nothing on `err`.
  if (json) {
    std::fprintf(out, "%s\n", recording::verdictJson(verdict).c_str());
    return status;
  }
  // Games are printed before the verdict is looked at, so those found in a recording that differs
  // are shown too.
  for (const recording::GameOutcome& game : verdict.games) {
    std::fprintf(out, "%s\n", recording::describe(game).c_str());
  }
  switch (verdict.status) {
    case recording::Verdict::Status::kGenuine:
      if (verdict.games.empty()) std::fprintf(out, "no game in this recording\n");
      if (verdict.endsEarly) {
        std::fprintf(out, "the recording ends early: verified up to its last whole event\n");
      }
      break;
    case recording::Verdict::Status::kDiffers:
      std::fprintf(err, "zelmo: %s %s\n", file.c_str(), verdict.reason.c_str());
      break;
    case recording::Verdict::Status::kNotARecording:
      std::fprintf(err, "zelmo: %s is not a recording: %s\n", file.c_str(), verdict.reason.c_str());
      break;
  }
  return status;
}

int listRecordings(const fs::path& dir, std::FILE* out, std::FILE* err) {
  const std::vector<recording::Summary> list = recording::listDirectory(dir);
  if (list.empty()) {
    std::fprintf(err, "zelmo: no recordings in %s\n", dir.c_str());
    return 1;
  }
  for (const recording::Summary& s : list) {
    std::fprintf(out, "%s\n", recording::summaryLine(s).c_str());
  }
  return 0;
}

std::optional<fs::path> newestRecording(const fs::path& dir) {
  const std::vector<recording::Summary> list = recording::listDirectory(dir);
  if (list.empty()) return std::nullopt;
  // Relies on listDirectory putting the newest first; a change of its order would change which
  // recording is picked here.
  return list.front().file;
}

}  // namespace cli
