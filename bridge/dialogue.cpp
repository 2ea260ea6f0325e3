// The opening dialogue (a stand-in until it is built) and the pause for a key.
#include "bridge/dialogue.h"

namespace bridge {

void askOptions(Game& g) {
  g.s.galaxySize = 4;
  g.s.shieldsMode = "";
}

void waitForKey(Game& g) {
  console::Console& con = g.con;
  con.putLine(" ");
  con.colorAlert();
  con.putText(console::spaces(static_cast<int>(model::indexOf(g.s.textIndent))));
  con.putText("Hit Anything to Continue ");
  con.colorNormal();
  g.s.keyText = con.readKey();
  if (g.s.clearBetweenScreens != 0) con.clearScreen();
}

}  // namespace bridge
