// The answers of the game's files, told to a recording or given back by one.
#include "recording/file_answers.h"

#include <algorithm>
#include <charconv>

#include "failure/failure.h"
#include "platform/reasons.h"

namespace recording {

namespace {

// The failure numbers that the file channel raises.
constexpr int kFileFailures[] = {failure::kFileNotFound,        failure::kDeviceIoError,
                                 failure::kDiskFull,            failure::kBadRecordNumber,
                                 failure::kBadFileName,         failure::kPermissionDenied,
                                 failure::kDiskNotReady,        failure::kPathFileAccessError,
                                 failure::kPathNotFound};
// errno values as the system numbers them.
constexpr int kLargestErrno = 4095;
constexpr std::size_t kLongestText = 4096;

// Quotes at most the first 60 bytes of the answer, so a long one cannot swell the message. It does
// not return, so callers need no value after it.
[[noreturn]] void impossible(std::string_view step, std::string_view answer) {
  throw ImpossibleAnswer("the recording says that \"" + std::string(step) + "\" answered \"" +
                         std::string(answer.substr(0, 60)) + "\", which no file answers");
}

// The number must fill the whole text: "61" gives 61, while "61 x", "+61", an empty text and a
// number too large for an int give none.
std::optional<int> wholeNumber(std::string_view text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// A line of words: no control characters, not empty, not too long.
bool isLine(std::string_view text) {
  // The cast matters where char is signed: a byte of UTF-8 from 0x80 up would otherwise be
  // negative and count as a control character.
  return !text.empty() && text.size() <= kLongestText &&
         std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Takes only a number listed in kFileFailures, so a replay cannot raise a failure that the game
// does not expect from a file.
int failureAnswer(std::string_view step, std::string_view answer) {
  const std::optional<int> n = wholeNumber(answer);
  if (!n || std::find(std::begin(kFileFailures), std::end(kFileFailures), *n) ==
                std::end(kFileFailures)) {
    impossible(step, answer);
  }
  return *n;
}

// Zero is refused because an error code of 0 means success; 1 to 4095 pass.
int errnoAnswer(std::string_view step, std::string_view answer) {
  const std::optional<int> n = wholeNumber(answer);
  if (!n || *n < 1 || *n > kLargestErrno) impossible(step, answer);
  return *n;
}

bool yesOrNo(std::string_view step, std::string_view answer) {
  if (answer == "yes") return true;
  if (answer == "no") return false;
  impossible(step, answer);
}

// The system's words for a failure, as a recording gives them.
class RecordedReason : public std::error_category {
 public:
  explicit RecordedReason(std::string text) : text_(std::move(text)) {}
  const char* name() const noexcept override { return "recorded"; }
  // The number is ignored: each object stands for one recorded failure and carries that failure's
  // words alone.
  std::string message(int) const override { return text_; }

 private:
  std::string text_;
};

}  // namespace

// Both objects are held by reference and must outlive this one.
AnsweredFiles::AnsweredFiles(platform::FileChannel& inner, Recorder& recorder, bool scoresUsable)
    : inner_(inner), recorder_(recorder), scoresUsable_(scoresUsable) {}

template <class Step>
auto AnsweredFiles::answered(const std::string& name, const char* step, Step run)
    -> decltype(run()) {
  // File and step make the key, such as "ZELMO.DAT update". A recorded "61" for that key is
  // checked by failureAnswer and thrown as failure 61, without running the step. With no recorded
  // answer the step runs; if it fails with 61, "ZELMO.DAT update: 61" is told and the same failure
  // goes on to the caller. A success is not told.
  const std::string what = name + " " + step;
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    throw failure::Failure(failureAnswer(what, *answer));
  }
  try {
    return run();
  } catch (const failure::Failure& f) {
    recorder_.told(what + ": " + std::to_string(f.number()));
    throw;
  }
}

bool AnsweredFiles::isPlainFileOfPlayer(const std::string& name) const {
  const std::string what = name + " plain";
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    return yesOrNo(what, *answer);
  }
  const bool plain = inner_.isPlainFileOfPlayer(name);
  // Only a departure from scoresUsable_ is told. If the score file was usable at the start and is
  // not now, "no" goes into the recording; a "yes" would add nothing.
  if (plain != scoresUsable_) recorder_.told(what + ": " + (plain ? "yes" : "no"));
  return plain;
}

// A recorded path must end with a slash and the name asked for, so "/home/ZELMO.DAT" passes for
// ZELMO.DAT and "/home/OLDZELMO.DAT" does not. When playing, a name shown unchanged is not told.
std::string AnsweredFiles::shownName(const std::string& name) const {
  const std::string what = name + " shown as";
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    // The file's path: it ends with the name asked for.
    if (!isLine(*answer) || !answer->ends_with("/" + name)) impossible(what, *answer);
    return *answer;
  }
  std::string shown = inner_.shownName(name);
  if (shown != name) recorder_.told(what + ": " + shown);
  return shown;
}

bool AnsweredFiles::keepsFiles() const {
  const std::string what = "files kept";
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    return yesOrNo(what, *answer);
  }
  const bool keeps = inner_.keepsFiles();
  // Keeping files is the ordinary case, so silence in the recording means yes.
  if (!keeps) recorder_.told(what + ": no");
  return keeps;
}

void AnsweredFiles::openText(const std::string& name) {
  // atEnd() and readLine() are given no name, so the key for their answers comes from here. The
  // record file has its own field, so opening one kind leaves the other's key alone.
  text_ = name;
  answered(name, "open", [&] { inner_.openText(name); });
}

bool AnsweredFiles::atEnd() {
  return answered(text_, "end", [&] { return inner_.atEnd(); });
}

std::string AnsweredFiles::readLine() {
  return answered(text_, "read", [&] { return inner_.readLine(); });
}

void AnsweredFiles::openRecords(const std::string& name, int recordLength) {
  records_ = name;
  answered(name, "open", [&] { inner_.openRecords(name, recordLength); });
}

std::string AnsweredFiles::readRecord(int number) {
  return answered(records_, "read", [&] { return inner_.readRecord(number); });
}

std::string AnsweredFiles::updateRecord(
    int number, const std::function<std::string(const std::string&)>& change) {
  // With a recorded failure, `change` is not called at all, since answered() throws before the
  // step.
  return answered(records_, "update", [&] { return inner_.updateRecord(number, change); });
}

AnsweredSaveFile::AnsweredSaveFile(platform::SaveFile& inner, Recorder& recorder)
    : inner_(inner), recorder_(recorder) {}

void AnsweredSaveFile::write(std::string_view bytes) {
  // The key uses the fixed kSaveAnswers, not name(), so it is the same whatever the player's file
  // is called.
  const std::string what = std::string(kSaveAnswers) + " write";
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    if (*answer == "not plain") throw platform::NotPlainFile("not a plain file");
    if (*answer == "not yours") throw platform::NotPlayers("another user's");
    throw std::system_error(errnoAnswer(what, *answer), std::generic_category(), "write");
  }
  // The handlers run from the particular to the general; std::exception must stay last, as it
  // would also catch std::system_error and lose its errno.
  try {
    inner_.write(bytes);
  } catch (const platform::NotPlainFile&) {
    recorder_.told(what + ": not plain");
    throw;
  } catch (const platform::NotPlayers&) {
    recorder_.told(what + ": not yours");
    throw;
  } catch (const std::system_error& e) {
    recorder_.told(what + ": " + std::to_string(e.code().value()));
    throw;
  } catch (const std::exception&) {
    // Said as a disk's error, as the bridge says it.
    recorder_.told(what + ": " + std::to_string(EIO));
    throw;
  }
}

void AnsweredSaveFile::remove() {
  const std::string what = std::string(kSaveAnswers) + " remove";
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    // "13 Permission denied": the errno, then the system's words, which the end page shows.
    const std::size_t space = answer->find(' ');
    // Without a space, substr takes the whole answer as the number and the words stay empty, which
    // isLine then refuses. So "13" alone is impossible, and "13 Permission denied" gives 13 and
    // its words.
    const int err = errnoAnswer(what, std::string_view(*answer).substr(0, space));
    const std::string text = space == std::string::npos ? "" : answer->substr(space + 1);
    if (!isLine(text)) impossible(what, *answer);
    // An error code only points to its category, so the category must outlive the exception.
    // Holding it by pointer in reasons_ keeps its address fixed as more are added.
    reasons_.push_back(std::make_unique<RecordedReason>(text));
    throw std::system_error(err, *reasons_.back(), "remove");
  }
  try {
    inner_.remove();
  } catch (const std::exception& e) {
    // An exception that carries no error code is told with EIO, so the answer always begins with a
    // number that errnoAnswer can read.
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    recorder_.told(what + ": " + std::to_string(system != nullptr ? system->code().value() : EIO) +
                   " " + platform::fullReason(e));
    throw;
  }
}

std::string AnsweredSaveFile::name() const {
  const std::string what = std::string(kSaveAnswers) + " name";
  if (const std::optional<std::string> answer = recorder_.recorded(what)) {
    // Its path, or a player's own file in a shared directory: ZELMO-UID.SAV.
    if (!isLine(*answer) || !answer->ends_with(".SAV")) {
      impossible(what, *answer);
    }
    return *answer;
  }
  std::string name = inner_.name();
  // Told only when it differs from kSaveAnswers, the name that ReplaySaveFile gives by itself.
  if (name != kSaveAnswers) recorder_.told(what + ": " + name);
  return name;
}

}  // namespace recording
