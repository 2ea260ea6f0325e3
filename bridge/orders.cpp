// The mission orders of a new game and the static frame of the bridge. The frame is drawn
// once per game; the figures that change are written into its gaps every turn by the panels,
// the condition test and the commands.
#include "bridge/orders.h"

#include <string>

#include "bridge/dialogue.h"
#include "recovery/trap.h"

namespace bridge {

namespace {

struct Label {
  int row;
  int column;
  const char* text;
};

// The labels of the status figures, the compass around its star at (3, 62), the command menu
// and the grid of the long range scan, in the order they are drawn.
constexpr Label kLabels[] = {
    {3, 5, "There are     Gorvaths left"},
    {2, 61, "432"},
    {3, 60, "5 * 1"},
    {4, 61, "678"},
    {3, 38, "Torpedoes:"},
    {4, 38, "Energy:"},
    {5, 6, "Date:"},
    {5, 18, "Condition:"},
    {5, 38, "Quadrant:   -"},
    {6, 38, "Position:   -"},
    {7, 24, "0 = Course"},
    {7, 47, "(  -  )"},
    {8, 24, "1 = Distruct"},
    {9, 24, "2 = L.R. Sen"},
    {10, 24, "3 = Phasers"},
    {11, 24, "4 = Photons"},
    {12, 24, "5 = C.P. Fire"},
    {9, 38, ":   :   :   :"},
    {10, 38, ":   :   :   :"},
    {11, 38, ":   :   :   :"},
};

}  // namespace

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
  con.moveTo(1, 5);
  con.putText("Zelmo 1.2 by Ardo Vensley");
  con.colorNormal();
  con.putText("     level ");
  con.putNumber(s.galaxySize - 4);
  con.moveTo(1, 50);
  con.putLine("Deadline Date:");
  con.moveTo(1, 65);
  con.putField("####", s.startDate + s.timeLimit);

  for (const Label& label : kLabels) {
    con.moveTo(label.row, label.column);
    con.putText(label.text);
  }

  if (s.shieldsMode == "Y") {
    for (int k = 1; k <= model::kScreens; ++k) {
      con.moveTo(k + 4, 57);
      con.putText("Scrn#" + std::to_string(k));
    }
  }

  // The first six devices, one a row from row 9 at column 53; the damage report itself has
  // no line of its own.
  for (int k = 1; k <= 6; ++k) {
    const int p = 80 * k + 612;
    con.moveTo(p / 80 + 1, p % 80 + 1);
    con.putText(s.deviceName[k]);
  }

  con.moveTo(15, 9);
  con.putText("COMMAND:");
}

}  // namespace bridge
