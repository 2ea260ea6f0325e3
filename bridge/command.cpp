// The command prompt of the bridge: one key, refused unless it is a digit, then the routine of
// the chosen command. Also the shortest command, self-destruct.
#include "bridge/command.h"

#include <iterator>

#include "bridge/panels.h"
#include "combat/phasers.h"
#include "combat/torpedoes.h"
#include "console/numbers.h"
#include "model/bridge_layout.h"
#include "recovery/trap.h"
#include "ship/long_range_scan.h"
#include "ship/navigation.h"

namespace bridge {

namespace {

namespace layout = model::layout;

// The routines of keys 0 to 5; the torpedo routine tells 4 from 5 by `command`. Keys 6 to 9
// lie beyond the list and do nothing.
constexpr model::Routine kCommands[] = {ship::navigate,      selfDestruct,
                                        ship::longRangeScan, combat::firePhasers,
                                        combat::fireTorpedo, combat::fireTorpedo};

// The prompts of the commands scroll from this row down; the panels, the message row and the
// prompt row above stay in place.
constexpr int kPromptScrollTop = layout::kSecondPrompt.row;

// Wipes the message row and the prompt and message rows below the grid before a command.
void wipeMessages(console::Console& con) {
  con.moveTo(layout::kMessage.row, 1);
  con.putText(console::spaces(layout::kMessageLineWidth));
  con.moveTo(layout::kPrompt);
  con.putText(console::spaces(layout::kPromptWidth));
  for (int row = layout::kSecondPrompt.row; row <= layout::kLastMessageRow; ++row) {
    con.moveTo(row, 1);
    con.putText(console::spaces(layout::kMessageWidth));
  }
}

// Refused answers to a command's prompts leave their rows below the message area; they go
// when the command is done, and so does what their scrolling carried up into the question rows
// (Console::clearScrolled). The refusals that stand in the question rows where they were
// written stay until the next command wipes the message area.
void clearBelowMessages(console::Console& con) {
  for (int row = layout::kLastMessageRow + 1; row <= console::kWorkRows; ++row) {
    con.moveTo(row, 1);
    con.putText(console::spaces(console::kCols));
  }
}

bool turnGoesOn(const model::GameState& s) {
  return s.gameOver == model::kPlaying && s.turnDone != model::kTrue &&
         s.leftQuadrant != model::kTrue;
}

}  // namespace

void readCommand(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  for (;;) {
    con.moveTo(layout::kCommandKey);
    con.putText("*");
    s.keyText = con.readKey();
    // The key is echoed as printed text, so a control key acts on the screen: Enter moves the
    // cursor, Tab writes blanks, Ctrl+L clears the screen. A refused key then leaves the
    // bridge as it was, messages and all.
    const console::Screen before = con.screen();
    con.moveTo(layout::kCommandKey);
    con.putText(s.keyText);
    s.command = console::textNumber(s.keyText);
    if (s.command != 0 || s.keyText == "0") break;
    con.restoreScreen(before);
    con.moveTo(layout::kCommandKey);
    con.putText("   ");
    con.moveTo(layout::kLowerMessage);
    con.putText("   Bad command, retype:" + console::spaces(27));
  }
  wipeMessages(con);
  const auto key = static_cast<std::size_t>(s.command);
  if (key >= std::size(kCommands)) return;
  bool done = false;
  {
    const console::ScrollRegion prompts(con, kPromptScrollTop);
    con.forgetScrolled();
    done = recovery::call(g, kCommands[key]);
  }
  // A failure's report may reach below the message area: it stays until the next command.
  if (done) {
    // What refused answers scrolled up into the question rows goes with the rows below them:
    // those rows keep what the command wrote there, as when nothing was refused.
    con.clearScrolled(kPromptScrollTop, layout::kLastMessageRow);
    clearBelowMessages(con);
  }
  // The on-board computer is paid for even when no torpedo flies: the panels show what the
  // ship has left although the turn goes on.
  if (turnGoesOn(s)) updatePanelFigures(g);
}

void selfDestruct(Game& g) {
  g.con.colorDanger();
  g.con.moveTo(layout::kMessage);
  g.con.putText("Self Distruct sequence engaged");
  g.con.colorNormal();
  g.s.gameOver = model::kLost;
}

}  // namespace bridge
