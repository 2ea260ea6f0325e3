// Fuzz target: a won game ending over any ZELMO.DAT (short, oversized, garbage). The first
// bytes choose the level, the mode and the rating; the rest is the file. Whatever the file
// holds, the game never crashes, and a write touches only the half-record of the level and
// mode played: every other byte of the file stays as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "terminals/scripted_terminal.h"
#include "fuzz/work_dir.h"
#include "recovery/trap.h"
#include "scores/endings.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string before(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::filesystem::path file = fuzzWorkDir() / "ZELMO.DAT";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(before.data(), static_cast<std::streamsize>(before.size()));
  }
  terminals::ScriptedTerminal term;
  term.type(std::string(4, ' ')).type(data[2] & 1 ? "ABCD\r" : "\"X,Y\"\r").type(" \r \r");
  console::Console con(term);
  platform::MixingRandom random(size);
  platform::FixedClock clock(1000);
  platform::DiskFiles files(fuzzWorkDir());
  model::Game g(con, random, clock, files);
  model::GameState& s = g.s;
  model::fillStartUpTables(s);
  const int level = data[0] % 5;
  s.galaxySize = static_cast<float>(level + 4);
  s.shieldsMode = data[1] & 1 ? "Y" : "";
  s.startDate = 2000;
  s.stardate = 2000 + static_cast<float>(data[1] % 60 + 1);
  s.enemiesAtStart = static_cast<float>(data[2] * 2 + 80);
  s.gameOver = -2;
  try {
    recovery::call(g, scores::endWon);
    recovery::call(g, scores::endLost);
  } catch (const terminals::ScriptExhausted&) {
  }
  files.close();
  const std::string after = readAll(file);
  const std::size_t half = static_cast<std::size_t>(level) * 200 + (s.shieldsMode == "Y" ? 0 : 100);
  for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    if (i >= half && i < half + 100) continue;
    const char was = i < before.size() ? before[i] : '\0';
    const char is = i < after.size() ? after[i] : '\0';
    if (was != is) std::abort();
  }
  return 0;
}
