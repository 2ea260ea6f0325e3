// Fuzz target: the line editor and the three prompted inputs over any stream of keys, typed
// from any place on the screen. The first bytes choose the input and the cursor; every later
// byte is a key, the bytes 0xF1 to 0xF7 standing for the keys without a character code.
#include <cstdint>
#include <cstdlib>

#include "console/console.h"
#include "terminals/scripted_terminal.h"

namespace {

console::Key keyOf(std::uint8_t byte) {
  using console::Special;
  switch (byte) {
    case 0xF1: return console::Key::special_key(Special::kLeft);
    case 0xF2: return console::Key::special_key(Special::kRight);
    case 0xF3: return console::Key::special_key(Special::kHome);
    case 0xF4: return console::Key::special_key(Special::kEnd);
    case 0xF5: return console::Key::special_key(Special::kInsert);
    case 0xF6: return console::Key::special_key(Special::kDelete);
    case 0xF7: return console::Key::special_key(Special::kOther);
    default: return console::Key::character(byte);
  }
}

void checkCursor(const console::Console& con) {
  if (con.row() < 1 || con.row() > console::kRows || con.column() < 1 ||
      con.column() > console::kCols + 1) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  terminals::ScriptedTerminal term;
  for (std::size_t i = 3; i < size; ++i) term.press(keyOf(data[i]));
  term.type("\r");
  console::Console con(term);
  con.colorNormal();
  con.clearScreen();
  con.moveTo(data[0] % 24 + 1, data[1] % 80 + 1);
  try {
    switch (data[2] % 3) {
      case 0:
        if (con.readLineText("units fire ").size() > 255) std::abort();
        break;
      case 1:
        con.readNumber("Enter Course ");
        break;
      default:
        if (con.readText("     Please give your initials ").size() > 255) std::abort();
    }
  } catch (const terminals::ScriptExhausted&) {
    // The keys ran out while an answer was refused and asked again.
  }
  checkCursor(con);
  return 0;
}
