// A stand-in for the verifier until the recordings land: it takes nothing as a recording.
#include "recording/verify.h"

namespace recording {

Verdict verify(std::string_view, const VerifyLimits&) {
  Verdict verdict;
  verdict.reason = "not built yet";
  return verdict;
}

std::string describe(const GameOutcome& game) { return "game " + std::to_string(game.number); }

std::string verdictJson(const Verdict&) { return "{}"; }

}  // namespace recording
