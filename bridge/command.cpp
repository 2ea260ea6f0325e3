// Stand-in until this part of the game is built.
#include "bridge/command.h"

namespace bridge {

// Any key ends the game as lost, so that a run reaches the play-again question.
void readCommand(Game& g) {
  g.con.moveTo(15, 17);
  g.con.putText("*");
  g.s.keyText = g.con.readKey();
  selfDestruct(g);
}

void selfDestruct(Game& g) { g.s.gameOver = -1; }

}  // namespace bridge
