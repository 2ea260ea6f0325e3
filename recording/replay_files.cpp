// The replay's files in memory.
#include "recording/replay_files.h"

#include <string_view>

#include "failure/failure.h"
#include "platform/records.h"

namespace recording {

namespace records = platform::records;

// Answers the game's file calls from memory: one text, the built-in help, read line by line, and
// one set of records held in scores_. File names are not looked at, and opening either closes what
// was open before.
ReplayFiles::ReplayFiles(std::optional<std::string> scores, bool help)
    : scores_(std::move(scores)), help_(help) {}

void ReplayFiles::close() {
  textOpen_ = false;
  recordLength_ = 0;
}

bool ReplayFiles::isPlainFileOfPlayer(const std::string&) const { return scores_.has_value(); }

void ReplayFiles::openText(const std::string&) {
  close();
  if (!help_) throw failure::Failure(failure::kFileNotFound);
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
  // Steps over the newline. After a last line without one this is one past the size, which atEnd()
  // also takes as the end.
  textAt_ = end + 1;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void ReplayFiles::openRecords(const std::string& name, int recordLength) {
  // Closed first, so a refusal leaves the record length at 0 and no text open.
  close();
  if (!isPlainFileOfPlayer(name)) throw failure::Failure(failure::kPathFileAccessError);
  recordLength_ = recordLength;
}

std::string ReplayFiles::readRecord(int number) {
  return records::recordIn(scores_ ? std::string_view(*scores_) : std::string_view(), number,
                           recordLength_);
}

std::string ReplayFiles::updateRecord(int number,
                                      const std::function<std::string(const std::string&)>& change) {
  const std::string current = readRecord(number);
  const std::optional<std::string> next =
      records::changed(current, change(current), recordLength_);
  // No new record means nothing to write: the bytes stay as they are and the caller gets the
  // current one.
  if (!next) return current;
  records::writeInto(*scores_, number, *next);
  return *next;
}

}  // namespace recording
