// Writes N distinct real recordings of won games into DIR, won-0.cast to won-(N-1).cast, for
// the load tests of the server with the game's own verifier:
//   zelmo_hall_recordings DIR N
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/hall/won_recordings.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelmo_hall_recordings DIR N\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    const int count = std::atoi(argv[2]);
    if (count < 1 || count > 17576) throw std::runtime_error("N is 1 to 17576");
    std::filesystem::create_directories(dir);
    // The same galaxy won under other initials: each is a game of its own for the hall.
    for (int n = 0; n < count; ++n) {
      const hall_testing::WonRecording won = hall_testing::wonRecording(hall_testing::initialsNumber(n));
      std::ofstream(dir / ("won-" + std::to_string(n) + ".cast"), std::ios::binary) << won.text;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelmo_hall_recordings: %s\n", e.what());
    return 1;
  }
  return 0;
}
