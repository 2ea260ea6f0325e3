// The error trap. Every call of a routine of the game goes through call(): when a failure
// escapes the routine, onRuntimeError prints its report and the routine is abandoned there;
// the caller goes on right after the call. Only the innermost routine is abandoned.
#pragma once

#include "model/game.h"

namespace recovery {

// The report of failure n at the cursor, in the alert colours: "** <name>, ERR# n", and for
// failures up to 50 the restart lines.
void onRuntimeError(model::Game& g, int number);

// Runs one routine under the trap.
void call(model::Game& g, model::Routine routine);

}  // namespace recovery
