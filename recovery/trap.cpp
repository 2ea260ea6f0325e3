// The error trap: names and reports a failure, then lets play go on.
#include "recovery/trap.h"

#include "console/numbers.h"

namespace recovery {

void onRuntimeError(console::Console& con, int number) {
  std::string errorName;
  // The tests run in order and a later match overwrites an earlier one, so the two file names win
  // over the general one. A number of 50 or more that matches neither constant becomes "Disk
  // Error".
  if (number < 50) errorName = "Syntax Error";
  if (number == failure::kFileNotFound) errorName = "File not Found";
  if (number == failure::kBadFileName) errorName = "Bad File Name";
  if (errorName.empty()) errorName = "Disk Error";
  con.colorAlert();
  con.putText("** ");
  con.putText(errorName);
  con.putText(", ERR#");
  con.putLine(console::numberText(static_cast<float>(number)));
  if (number <= 50) {
    con.putLine(" ");
    con.putLine("** Restart ZELMO.");
    con.putLine("   If error persists, write down message, contact me.");
    con.putLine("   Ardo Vensley");
  }
  // Play goes on after the report, so the alert colours must not stay set.
  con.colorNormal();
}

}  // namespace recovery
