// The mission orders of a new game and the static frame of the bridge. The frame is drawn
// once per game; the figures that change are written into its gaps every turn by the panels,
// the condition test and the commands.
#include "bridge/orders.h"

#include <string>

#include "bridge/dialogue.h"
#include "model/bridge_layout.h"
#include "recovery/trap.h"

namespace bridge {

namespace layout = model::layout;

void showOrders(Game& g) {
  const model::GameState& s = g.s;
  console::Console& con = g.con;
  if (s.clearBetweenScreens != 0) con.clearScreen();
  con.putText("Orders:  Stardate =");
  con.putNumberLine(s.stardate);
  con.putLine(" ");
  con.putLine("     As commander of the United Spaceship Farstrider, your");
  con.putLine("mission is to rid the galaxy of the deadly Gorvath menace.");
  con.putLine("To do this, you must destroy the Gorvath invasion force of");
  con.putNumber(s.enemiesTotal);
  con.putText(" battle cruisers.  You have ");
  con.putNumber(s.timeLimit);
  con.putLine(" solar years to complete");
  con.putText("your mission (i.e. until stardate ");
  con.putNumber(s.startDate + s.timeLimit);
  con.putLine(").");
  con.putLine(" ");
  con.putText("The Farstrider is currently in quadrant ");
  con.putNumber(s.quadRow);
  con.putText(" - ");
  con.putNumberLine(s.quadCol);
  con.putText("                               sector   ");
  con.putNumber(s.shipRow);
  con.putText(" - ");
  con.putNumberLine(s.shipCol);
  recovery::call(g, waitForKey);
}

void drawBridge(Game& g) {
  const model::GameState& s = g.s;
  console::Console& con = g.con;
  if (s.clearBetweenScreens != 0) con.clearScreen();

  con.colorAlert();
  con.moveTo(layout::kTitle);
  con.putText("Zelmo 1.2 by Ardo Vensley");
  con.colorNormal();
  con.putText("     level ");
  con.putNumber(s.galaxySize - 4);
  con.moveTo(layout::kDeadlineLabel);
  con.putLine("Deadline Date:");
  con.moveTo(layout::kDeadline);
  con.putField("####", s.startDate + s.timeLimit);

  for (const layout::Label& label : layout::kFrameLabels) {
    con.moveTo(label.place);
    con.putText(label.text);
  }

  if (s.shieldsMode == "Y") {
    for (int k = 1; k <= model::kScreens; ++k) {
      con.moveTo(layout::screenLabel(k));
      con.putText("Scrn#" + std::to_string(k));
    }
  }

  // The first six devices; the damage report itself has no line of its own.
  for (int k = 1; k <= 6; ++k) {
    con.moveTo(layout::deviceLabel(k));
    con.putText(s.deviceName[k]);
  }

  con.moveTo(layout::kCommandLabel);
  con.putText("COMMAND:");
}

}  // namespace bridge
