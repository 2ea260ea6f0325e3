// The replay's files in memory.
#include "recording/replay_files.h"

#include "failure/failure.h"

namespace recording {

namespace {

// Serves a replay its files from memory: the instructions line by line from builtInHelp, and the
// score file as records of fixed length within scores_. Opening either closes what was open
// before. openRecords sets the length from which readRecord and updateRecord reckon their offsets,
// so it must come first. Changes stay in scores_, where later reads find them.
inline constexpr int kFileNotFound = 53;

}  // namespace

ReplayFiles::ReplayFiles(std::optional<std::string> scores, bool help)
    : scores_(std::move(scores)), help_(help) {}

void ReplayFiles::close() {
  textOpen_ = false;
  recordLength_ = 0;
}

// The name plays no part: the answer is whether the header gave a score file.
bool ReplayFiles::isPlainFileOfPlayer(const std::string&) const { return scores_.has_value(); }

void ReplayFiles::openText(const std::string&) {
  close();
  if (!help_) throw failure::Failure(kFileNotFound);
  textOpen_ = true;
  textAt_ = 0;
}

bool ReplayFiles::atEnd() { return !textOpen_ || textAt_ >= builtInHelp().size(); }

std::string ReplayFiles::readLine() {
  const std::string& text = builtInHelp();
  if (atEnd()) return "";
  std::size_t end = text.find('\n', textAt_);
  if (end == std::string::npos) end = text.size();
  std::string line = text.substr(textAt_, end - textAt_);
  // After a last line without a newline this lies one past the size, which atEnd still takes as
  // the end.
  textAt_ = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ReplayFiles::openRecords(const std::string& name, int recordLength) {
  close();
  if (!isPlainFileOfPlayer(name)) throw failure::Failure(failure::kPathFileAccessError);
  recordLength_ = recordLength;
}

std::string ReplayFiles::readRecord(int number) {
  const auto length = static_cast<std::size_t>(recordLength_);
  // Records count from 1: with length 32, record 3 starts at 64. Of 70 bytes it gets the last 6,
  // and the rest stays zero.
  const std::size_t at = static_cast<std::size_t>(number - 1) * length;
  std::string record(length, '\0');
  if (scores_ && at < scores_->size()) {
    record.replace(0, std::min(length, scores_->size() - at), *scores_, at,
                   std::min(length, scores_->size() - at));
  }
  return record;
}

std::string ReplayFiles::updateRecord(int number,
                                      const std::function<std::string(const std::string&)>& change) {
  const std::string old = readRecord(number);
  std::string next = change(old);
  if (next == old) return next;
  // Padded or cut to the exact length, so that the records after it do not shift.
  next.resize(static_cast<std::size_t>(recordLength_), '\0');
  const std::size_t at = static_cast<std::size_t>(number - 1) * static_cast<std::size_t>(recordLength_);
  if (scores_->size() < at + next.size()) scores_->resize(at + next.size(), '\0');
  scores_->replace(at, next.size(), next);
  return next;
}

}  // namespace recording
