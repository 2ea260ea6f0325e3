// What the sending program (zelmo-send) tells the game on its standard output: the hall's
// answer to the recording, or why there was none. One line, then the answer's body:
//   answered STATUS\n BODY        the hall answered with STATUS
//   unreached WHY\n               it could not be reached
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hall {

struct Posted {
  bool reached = false;  // the hall answered
  int status = 0;
  std::string body;
  std::string why;  // when it did not: the connection's failure, in a few words
};

std::string answerText(const Posted& posted);
// Nothing for a text that is no answer (the program cut short, or another program).
std::optional<Posted> readAnswer(std::string_view text);

}  // namespace hall
