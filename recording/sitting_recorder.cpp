// The recording of a sitting of the real program.
#include "recording/sitting_recorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <system_error>

#include "platform/descriptor.h"
#include "platform/reasons.h"
#include "recording/recorded_sitting.h"

namespace recording {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLongestScoreFile = 64 * 1024;
// The gap put between the end of a sitting and the resumption of its game in another one.
constexpr std::uint64_t kResumeGapMs = 1000;
// The recording goes to the disk once in a while; the saved game holds what a power cut may
// have taken since, and is checked and written whole at every command prompt: at most a
// kilobyte of it keeps the saved game within one block of the disk.
constexpr std::chrono::milliseconds kFlushEvery{2000};
constexpr std::uint64_t kLongestUnflushed = 1024;  // ...or when this much waits
// The most of a recording that waits in memory for a disk that takes nothing.
constexpr std::size_t kLongestWaiting = 256 * 1024;

std::string why(const std::exception& e) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    return system->code().message();
  }
  return e.what();
}

// The first line of the file, when it is a recording's header of that seed; or no file yet (or
// an empty one), when none of the recording had reached the disk.
// Seldom run (a kept game that goes on): its code is kept apart from the game's (cold).
[[gnu::cold]] bool continuable(const fs::path& file, std::uint32_t seed, std::uint64_t bytes) {
  if (file.extension() != ".cast") return false;
  const std::optional<fs::path> where = platform::plainFileOfPlayer(file);
  if (!where) return false;
  if (bytes == 0) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(*where, ec);
    if (!fs::exists(st)) return true;
    if (fs::is_regular_file(st) && fs::file_size(*where, ec) == 0 && !ec) return true;
  }
  platform::Descriptor fd(::open(where->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  std::string head(4096, '\0');
  const ssize_t n = ::read(fd.get(), head.data(), head.size());
  if (n <= 0) return false;
  head.resize(static_cast<std::size_t>(n));
  const std::size_t end = head.find('\n');
  if (end == std::string::npos) return false;
  try {
    return readHeader(std::string_view(head).substr(0, end)).seed == seed;
  } catch (const NotARecording&) {
    return false;
  }
}

}  // namespace

std::string recordingName(std::int64_t startTime, std::uint32_t seed) {
  const std::time_t t = static_cast<std::time_t>(startTime);
  std::tm utc{};
  gmtime_r(&t, &utc);
  // Written out by hand: the browser's C library formats times (strftime) in script, a
  // weight that its module would carry for this line alone.
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d-%02d-%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return std::string(stamp) + "-seed-" + std::to_string(seed) + ".cast";
}

std::optional<std::string> scoreSnapshot(const fs::path& scoreFile) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(scoreFile, ec))) return std::string();
  const std::optional<fs::path> where = platform::plainFileOfPlayer(scoreFile);
  if (!where) return std::nullopt;
  platform::Descriptor fd(::open(where->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) < 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes(kLongestScoreFile, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

SittingRecorder::SittingRecorder(platform::AppendPlace file, const SittingInfo& info,
                                 platform::FaultHook hook)
    : path_(std::move(file.path)),
      making_(file.making),
      hook_(std::move(hook)),
      start_(std::chrono::steady_clock::now()) {
  header_.seed = info.seed;
  header_.program = programVersion();
  header_.rules = kRules;
  header_.timestamp = info.startTime;
  header_.daily = info.daily;
  header_.scores = info.scores;
  header_.help = info.help;
  // The header waits with the events until the file is made.
  pending_ = headerLine(header_);
}

void SittingRecorder::attach(RecordedSitting& sitting) {
  recorder_ = sitting.recorder();
  chapters_ = sitting.chapters();
  keeper_ = sitting.sitting().keeper();
  if (keeper_ != nullptr) keeper_->recordingPlace([this] { return place(); });
  if (chapters_ == nullptr) return;
  chapters_->onResume([this] {
    // The saved game goes on in its own recording, from where it was saved.
    const saved::RecordingPlace& at = keeper_->resumedRecording();
    pending_.clear();
    file_.reset();
    failing_.clear();
    if (at.file.empty()) {
      stop("the resumed game was not recorded");
      return;
    }
    // The saved game may only lead to a recording of its own sitting: a file named .cast whose
    // header is a recording of the same seed (or, where none of it reached the disk, the name
    // of nothing yet). Anything else is left alone, never cut.
    if (!continuable(at.file, keeper_->seed(), at.bytes)) {
      stop(at.file + " is not the resumed game's recording; the rest of the sitting is not recorded");
      return;
    }
    path_ = at.file;
    keep_ = static_cast<std::int64_t>(at.bytes);
    // What a power cut, or a disk that took nothing, kept from the file comes back from the
    // saved game.
    pending_ = at.tail;
    continuing_ = true;
    base_ = at.millis + kResumeGapMs;
    start_ = std::chrono::steady_clock::now();
    chapters_->startNumbering(static_cast<int>(at.games));
  });
}

const std::vector<GameOutcome>& SittingRecorder::games() const {
  static const std::vector<GameOutcome> none;
  return chapters_ != nullptr ? chapters_->games() : none;
}

std::uint64_t SittingRecorder::now() const {
  return base_ + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start_)
                                                .count());
}

void SittingRecorder::event(char type, std::string_view data) {
  if (off_) return;
  pending_ += eventLine(now(), type, data);
  // A disk that takes nothing for long: the events wait in memory (and in the saved game) up to
  // a bound, then the sitting is no longer recorded. (A disk that takes them is given them at
  // every wait for a key; before the file is made, at the first command prompt, they wait too.)
  if (!failing_.empty() && pending_.size() > kLongestWaiting) stop(path_.string() + ": " + failure_);
}

void SittingRecorder::stop(const std::string& reason) {
  off_ = true;
  pending_.clear();
  unsynced_.clear();
  file_.reset();
  if (trouble_.empty()) trouble_ = reason;
}

void SittingRecorder::flush() {
  if (off_) return;
  if (step_) {
    bool done = false;
    try {
      step_([&] {
        done = true;
        write();
      });
    } catch (const std::exception& e) {
      if (!done) stop(path_.string() + ": " + why(e));
    }
    return;
  }
  write();
}

void SittingRecorder::write() {
  if (off_ || pending_.empty()) return;
  std::uint64_t before = 0;
  try {
    if (!file_) {
      // A resumed game's recording is the file that its saved game names.
      file_.emplace(platform::AppendPlace(path_, continuing_ ? platform::Making::kFound : making_),
                    keep_, hook_, kFlushEvery, kLongestUnflushed);
      absolute_ = fs::absolute(file_->path()).string();
      unsyncedFrom_ = file_->size();
    }
    before = file_->size();
    file_->append(pending_);
    unsynced_ += pending_;
    pending_.clear();
    failing_.clear();
    failure_.clear();
  } catch (const std::exception& e) {
    // The events stay until the disk takes them; what it took of them is not written again.
    if (file_ && file_->size() > before) {
      const auto took = static_cast<std::size_t>(file_->size() - before);
      unsynced_ += pending_.substr(0, took);
      pending_.erase(0, took);
    }
    failing_ = platform::shortReason(e);
    failure_ = why(e);
  }
}

void SittingRecorder::waiting() {
  // The file holds the screen that the player sees, whenever the game waits for a key (a
  // storage of the browser's is written at the command prompts only). A disk that failed is
  // tried again at the next command prompt.
  if (step_ || !file_ || !failing_.empty()) return;
  write();
}

bool SittingRecorder::commandPrompt() {
  flush();
  if (file_ && failing_.empty()) {
    // Forget what is on the disk by now; wait for the disk when much is not.
    constexpr std::size_t kLongestTail = 256 * 1024;
    try {
      if (unsynced_.size() > kLongestTail) file_->flush();
    } catch (const std::exception& e) {
      failing_ = platform::shortReason(e);
      failure_ = why(e);
    }
    const std::uint64_t durable = file_->durable();
    if (durable > unsyncedFrom_) {
      unsynced_.erase(0, static_cast<std::size_t>(std::min<std::uint64_t>(durable - unsyncedFrom_, unsynced_.size())));
      unsyncedFrom_ = durable;
    }
  }
  return false;
}

std::optional<std::string> SittingRecorder::recordingNews() {
  if (off_) return std::nullopt;
  const bool failing = !failing_.empty();
  if (failing == toldFailing_) return std::nullopt;
  toldFailing_ = failing;
  const std::string answer = failing ? failing_ : "again";
  // The replay shows the same line: it is told why.
  told("recording: " + answer);
  return answer;
}

void SittingRecorder::settle() {
  // Everything so far into the file and onto the disk: the hall is sent the file as it stands.
  flush();
  if (!file_ || !failing_.empty()) return;
  try {
    file_->flush();
  } catch (const std::exception& e) {
    failing_ = platform::shortReason(e);
    failure_ = why(e);
  }
}

saved::RecordingPlace SittingRecorder::place() const {
  saved::RecordingPlace at;
  if (off_) return at;
  at.file = file_ ? absolute_ : fs::absolute(path_).string();
  // The part of the file that is not on the disk for sure yet goes into the saved game, which
  // is, and so do the events that the disk did not take: after a power cut the resumed game
  // puts them back.
  const std::uint64_t durable = file_ ? std::max(file_->durable(), unsyncedFrom_) : 0;
  at.bytes = durable;
  at.tail = (file_ ? unsynced_.substr(static_cast<std::size_t>(durable - unsyncedFrom_)) : "") +
            pending_;
  at.millis = now();
  at.games = static_cast<std::uint32_t>(chapters_ != nullptr ? chapters_->gamesBegun() : 0);
  return at;
}

void SittingRecorder::end(bool cleanly) {
  const bool kept = chapters_ != nullptr && chapters_->inGame() && keeper_ != nullptr &&
                    keeper_->keeping();
  if (!cleanly && kept) {
    // The resumed game goes on from its last command prompt: what came after it stays out,
    // but what the game waited with is in the file.
    pending_.clear();
    if (!file_) return;
  } else if (recorder_ != nullptr) {
    recorder_->finish();
  }
  flush();
  if (!off_ && !failing_.empty()) {
    // The disk took nothing, or not all: a file that holds none of the sitting goes.
    if (file_ && file_->size() == 0) {
      std::error_code ec;
      fs::remove(file_->path(), ec);
    }
    stop(path_.string() + ": " + failure_);
  }
  try {
    if (file_) file_->flush();
  } catch (const std::exception& e) {
    stop(path_.string() + ": " + why(e));
  }
}

std::string SittingRecorder::file() const {
  if (off_ || !file_) return "";
  return file_->path().string();
}

}  // namespace recording
