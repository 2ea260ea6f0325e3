// The error trap. Every call of a routine of the game goes through call(): when a failure
// escapes the routine, onRuntimeError prints its report and the routine is abandoned there;
// the caller goes on right after the call. Only the innermost routine is abandoned.
//
// The trap needs nothing of the game but its console, so it sits just above the console and
// the platform seams, and every layer above it (the game model included) calls through it.
#pragma once

#include "console/console.h"
#include "failure/failure.h"

namespace recovery {

// The report of failure n at the cursor, in the alert colours: "** <name>, ERR# n", and for
// failures up to 50 the restart lines.
void onRuntimeError(console::Console& con, int number);

// Runs one routine under the trap. The context is the game's (anything with a console `con`);
// the routine takes it and nothing else. Returns false when the routine was abandoned, for the
// few callers whose next step depends on it.
template <class Context>
bool call(Context& g, void (*routine)(Context&)) {
  try {
    routine(g);
    return true;
  } catch (const failure::Failure& f) {
    onRuntimeError(g.con, f.number());
    return false;
  }
}

}  // namespace recovery
