// The hall of fame's server: the program of hall/server.h with the game's own verifier, the
// one that `zelmo --verify` runs.
#include "hall/server.h"
#include "recording/verify.h"

int main(int argc, char** argv) {
  return hall::serveMain(argc, argv, [](std::string_view body, const recording::VerifyLimits& limits) {
    return recording::verify(body, limits);
  });
}
