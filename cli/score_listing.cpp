// The listing of the top-ten tables and the read of the score file behind it.
#include "cli/score_listing.h"

#include <fcntl.h>
#include <langinfo.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "cli/locations.h"
#include "console/glyphs.h"
#include "console/numbers.h"
#include "model/game_state.h"
#include "platform/files.h"
#include "scores/score_file.h"

namespace cli {

namespace {

constexpr int kLevels = 5;


// The bytes of an entry as the screen shows them, one character each.
std::string shown(const std::string& bytes, bool unicode) {
  std::string text;
  for (const char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    if (unicode) {
      console::appendUtf8(text, console::pcGlyph(code));
    } else {
      text += console::asciiMark(code);
    }
  }
  return text;
}

void addLine(std::string& out, std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  out += line;
  out += '\n';
}

// One table: the page's title and mode line, then five rows of two columns, the best five on
// the left. The page has no mode line without screens; a listing of both tables names it.
void addTable(std::string& out, const std::string& record, int level, bool screens,
              bool unicode) {
  const int half = screens ? 0 : model::kHalfLength;
  auto entry = [&](int i) {
    std::string bytes =
        scores::midText(record, half + model::kEntryLength * (i - 1) + 1, model::kEntryLength);
    return shown(bytes, unicode);
  };
  addLine(out, "           ZELMO -- TOP 10 SCORES FOR LEVEL" +
                   console::numberText(static_cast<float>(level)));
  addLine(out, screens ? "                    with Deflector shields"
                       : "                    without Deflector shields");
  addLine(out, "");
  for (int i = model::kTableEntries; i >= 6; --i) {
    addLine(out, std::string(20, ' ') + entry(i) + "     -     " + entry(i - 5));
  }
}

}  // namespace

std::string scoreListing(const std::string& file, std::optional<int> level, bool unicode) {
  std::string out;
  const int first = level.value_or(0);
  const int last = level.value_or(kLevels - 1);
  // Records of nothing but zero bytes are what the game leaves before it enters a first rating.
  const std::string listed = scores::midText(file, first * model::kRecordLength + 1,
                                             (last - first + 1) * model::kRecordLength);
  if (listed.find_first_not_of('\0') == std::string::npos) {
    return level ? "No game of level " + std::to_string(*level) + " has been scored yet.\n"
                 : "No game has been scored yet.\n";
  }
  for (int l = first; l <= last; ++l) {
    std::string record = scores::midText(file, l * model::kRecordLength + 1, model::kRecordLength);
    record.resize(model::kRecordLength, '\0');
    for (const bool screens : {true, false}) {
      if (!out.empty()) out += '\n';
      addTable(out, record, l, screens, unicode);
    }
  }
  return out;
}

int printScores(const std::filesystem::path& dataDir, std::optional<int> level, std::FILE* out,
                std::FILE* err) {
  const std::filesystem::path path = dataDir / kScoresName;
  // Read as the game reads it: only a plain file of the player's (never through someone else's
  // link, never a pipe that would hold the listing up), and under the shared lock, so that no
  // record is read while a game writes it.
  const std::optional<std::filesystem::path> where = platform::plainFileOfPlayer(path);
  if (!where) {
    std::fprintf(err, "zelmo: %s\n",
                 scores::troubleText(scores::ScoreTrouble::kNotPlain, path.string()).c_str());
    return 1;
  }
  std::string file;
  const int fd = ::open(where->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  int failed = 0;
  if (fd >= 0) {
    while (::flock(fd, LOCK_SH) < 0 && errno == EINTR) {
    }
  }
  if (fd < 0) {
    // No file yet: every table is empty.
    if (errno != ENOENT) failed = errno;
  } else {
    char buffer[kLevels * model::kRecordLength];
    std::size_t done = 0;
    while (done < sizeof buffer) {
      const ssize_t n = ::read(fd, buffer + done, sizeof buffer - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    file.assign(buffer, done);
  }
  if (failed != 0) {
    std::fprintf(err, "zelmo: cannot read %s: %s\n", path.c_str(), std::strerror(failed));
    return 1;
  }
  std::setlocale(LC_CTYPE, "");
  const bool unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (std::fputs(scoreListing(file, level, unicode).c_str(), out) < 0 || std::fflush(out) != 0) {
    std::fprintf(err, "zelmo: cannot write the tables: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace cli
