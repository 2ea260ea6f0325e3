/*
 * Turns a Posted into the text that one program prints and another reads: answerText writes it,
 * and readAnswer undoes it, giving nothing for a text that breaks the form.
 */
#include "hall/send_answer.h"

#include <charconv>
#include <system_error>

namespace hall {

namespace {

constexpr std::string_view kAnswered = "answered ";
constexpr std::string_view kUnreached = "unreached ";

}  // namespace

std::string answerText(const Posted& posted) {
  if (posted.reached) {
    return std::string(kAnswered) + std::to_string(posted.status) + "\n" + posted.body;
  }
  std::string why = posted.why;
  // The first newline ends the line, and readAnswer refuses an unreached text with anything after
  // it, so newlines within the reason become spaces.
  for (char& c : why) {
    if (c == '\n') c = ' ';
  }
  return std::string(kUnreached) + why + "\n";
}

std::optional<Posted> readAnswer(std::string_view text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = text.substr(0, end);
  Posted posted;
  if (line.starts_with(kUnreached)) {
    if (end + 1 != text.size()) return std::nullopt;
    posted.why = std::string(line.substr(kUnreached.size()));
    return posted;
  }
  if (!line.starts_with(kAnswered)) return std::nullopt;
  const std::string_view number = line.substr(kAnswered.size());
  const auto [at, err] = std::from_chars(number.data(), number.data() + number.size(), posted.status);
  // The number must fill the rest of the line: "answered 20x" gives nothing, and so does "answered
  // 99".
  if (err != std::errc() || at != number.data() + number.size() || posted.status < 100 ||
      posted.status > 999) {
    return std::nullopt;
  }
  posted.reached = true;
  posted.body = std::string(text.substr(end + 1));
  return posted;
}

}  // namespace hall
