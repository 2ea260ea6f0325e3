// Fuzz target: the opening dialogue paging any help file (long lines, control characters, no
// final line end, binary data) with the player asking for the instructions.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bridge/dialogue.h"
#include "terminals/scripted_terminal.h"
#include "fuzz/work_dir.h"
#include "recovery/trap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(fuzzWorkDir() / "ZELMO.HLP", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  terminals::ScriptedTerminal term;
  // Instructions yes, then a key for every page break and the two remaining questions.
  term.type("Y").type(std::string(size / 5 + 8, ' ')).type("n2");
  console::Console con(term);
  platform::MixingRandom random(size);
  platform::FixedClock clock(1000);
  platform::DiskFiles files(fuzzWorkDir());
  model::Game g(con, random, clock, files);
  model::fillStartUpTables(g.s);
  con.colorNormal();
  con.clearScreen();
  try {
    recovery::call(g, bridge::askOptions);
  } catch (const terminals::ScriptExhausted&) {
    // More page breaks than keys: the pager waits for a key that never comes.
  }
  if (con.row() < 1 || con.row() > console::kRows || con.column() < 1 ||
      con.column() > console::kCols + 1) {
    std::abort();
  }
  return 0;
}
