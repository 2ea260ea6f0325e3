// Fuzz target: verifying any file as a recording. The first byte chooses what the rest is: when
// it is odd, the events of a recording, which get a header of the game's so that the events and
// the replay are what the input meets; otherwise the whole file as it is. Whatever the file
// holds, verifying never crashes or hangs, and its verdict is one line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recording/cast.h"
#include "recording/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) != 0) {
    recording::Header header;
    header.seed = 28;
    header.program = recording::programVersion();
    header.scores = std::string();
    file.insert(0, recording::headerLine(header));
  }
  recording::VerifyLimits limits;
  limits.maxTime = std::chrono::milliseconds(2000);
  const recording::Verdict verdict = recording::verify(file, limits);
  if (verdict.reason.find('\n') != std::string::npos) std::abort();
  if ((verdict.status == recording::Verdict::Status::kGenuine) != verdict.reason.empty()) {
    std::abort();
  }
  (void)recording::verdictJson(verdict);
  return 0;
}
