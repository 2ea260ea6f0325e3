// The error trap: names and reports a failure, then lets play go on.
#include "recovery/trap.h"

#include "console/numbers.h"
#include "recovery/failure.h"

namespace recovery {

void onRuntimeError(model::Game& g, int number) {
  console::Console& con = g.con;
  std::string errorName;
  if (number < 50) errorName = "Syntax Error";
  if (number == kFileNotFound) errorName = "File not Found";
  if (number == kBadFileName) errorName = "Bad File Name";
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
  con.colorNormal();
}

void call(model::Game& g, model::Routine routine) {
  try {
    routine(g);
  } catch (const Failure& failure) {
    onRuntimeError(g, failure.number());
  }
}

}  // namespace recovery
