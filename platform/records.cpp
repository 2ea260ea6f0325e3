// The record arithmetic of the file channels.
#include "platform/records.h"

#include <algorithm>

#include "failure/failure.h"

namespace platform::records {

// Turns record numbers into byte offsets and fits bytes to the record length; recordIn and
// writeInto rely on offsetOf to reject numbers below 1.
std::uint64_t offsetOf(int number, int length) {
  if (number < 1) throw failure::Failure(failure::kBadRecordNumber);
  // Widened before multiplying, so the product cannot overflow int; record 3 of 10 bytes begins at
  // 20.
  return static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(length);
}

std::string fromHeld(std::string_view held, int length) {
  std::string record(held.substr(0, static_cast<std::size_t>(length)));
  record.resize(static_cast<std::size_t>(length), '\0');
  return record;
}

std::string recordIn(std::string_view file, int number, int length) {
  const std::uint64_t at = offsetOf(number, length);
  // Needed before substr, which throws for a start past the end.
  if (at >= file.size()) return fromHeld({}, length);
  return fromHeld(file.substr(static_cast<std::size_t>(at)), length);
}

std::optional<std::string> changed(const std::string& current, std::string next, int length) {
  // Fitted before comparing, so a record returned without its trailing zero bytes counts as
  // unchanged.
  next.resize(static_cast<std::size_t>(length), '\0');
  if (next == current) return std::nullopt;
  return next;
}

void writeInto(std::string& file, int number, std::string_view record) {
  // The record's own size sets the offset, so it must be whole.
  const auto at = static_cast<std::size_t>(offsetOf(number, static_cast<int>(record.size())));
  if (file.size() < at + record.size()) file.resize(at + record.size(), '\0');
  std::copy(record.begin(), record.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace platform::records
