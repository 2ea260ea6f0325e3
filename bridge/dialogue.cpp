// Stand-in until this part of the game is built.
#include "bridge/dialogue.h"

namespace bridge {

void askOptions(Game& g) {
  g.s.galaxySize = 4;
  g.s.shieldsMode = "";
}

void waitForKey(Game& g) { g.s.keyText = g.con.readKey(); }

}  // namespace bridge
