// zelmo-send, the program that the game runs to send a recording to a hall of fame, so that the
// game itself carries no HTTP or TLS library (hall/client.h runs it, hall/post.h sends):
//   zelmo-send URL MILLISECONDS
// It reads the recording from its standard input, posts it to the hall at URL, waiting for each
// of connecting, sending and reading MILLISECONDS at most (a second at least), and writes the
// hall's answer, or why there was none, on its standard output (hall/send_answer.h).
//
// It first leaves the process that the game started, which ends at once: the game waits for
// its answer for a few seconds only, and a send still going after that finishes by itself, as
// no child of the game's.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "hall/post.h"

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<hall::HallAddress> hall =
      argc == 3 ? hall::parseHallUrl(argv[1]) : std::nullopt;
  long milliseconds = 0;
  if (argc == 3) {
    const std::string_view text = argv[2];
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), milliseconds);
    if (err != std::errc() || end != text.data() + text.size() || milliseconds <= 0) {
      milliseconds = 0;
    }
  }
  if (!hall || milliseconds == 0) {
    std::fputs("usage: zelmo-send URL MILLISECONDS < RECORDING (the game runs it)\n", stderr);
    return 2;
  }
  const pid_t worker = ::fork();
  if (worker < 0) {
    std::perror("zelmo-send: fork");
    return 1;
  }
  if (worker > 0) return 0;
  ::setsid();

  std::string recording;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    recording.append(buffer, static_cast<std::size_t>(n));
  }
  const hall::Posted posted =
      hall::postRecording(*hall, recording, std::chrono::milliseconds(milliseconds));
  return writeAll(STDOUT_FILENO, hall::answerText(posted)) && posted.reached ? 0 : 1;
}
