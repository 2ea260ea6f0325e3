// The driver: start-up, the game, quadrant, refresh and command loops, and the play-again
// question. Routines tell the driver what happened only through gameOver, leftQuadrant and
// turnDone; every routine it calls runs under the error trap.
#include "driver/driver.h"

#include "bridge/command.h"
#include "bridge/condition.h"
#include "bridge/dialogue.h"
#include "bridge/orders.h"
#include "bridge/panels.h"
#include "model/new_game.h"
#include "model/quadrant.h"
#include "recovery/trap.h"
#include "scores/endings.h"

namespace driver {

namespace {

using recovery::call;

// A flag counts as set only when it holds exactly -1; gameOver ends the game at -1 or -2.
bool gameOn(const model::GameState& s) { return s.gameOver != model::kLost && s.gameOver != model::kWon; }
bool isSet(float flag) { return flag == model::kTrue; }

}  // namespace

void initTables(Game& g) {
  model::fillStartUpTables(g.s);
  // From here on every routine is called through the error trap.
  runGames(g);
}

void runGames(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  g.rng.reseed(g.clock.secondsSinceMidnight());
  con.openConsole();
  con.colorNormal();
  con.setCursorVisible(false);
  // A game kept by an earlier run may go on where it stood: at a command prompt, with its
  // screen, its generator and its clock put back. It skips everything up to that prompt.
  bool resumed = g.keeper != nullptr && g.keeper->resume(g);
  if (!resumed) {
    if (s.clearBetweenScreens != 0) con.clearScreen();
    con.putLine("     Welcome to Zelmo 1.2");
    con.putLine(" ");
    con.putText("     Zelmo is a modified version");
    con.putLine(" of the standard Nebulark game.");
    con.putLine(" ");
  }

  for (;;) {
    if (!resumed) {
      call(g, bridge::askOptions);
      call(g, model::newGame);
      if (g.keeper != nullptr) g.keeper->gameBegun(g);
      call(g, bridge::showOrders);
      call(g, bridge::drawBridge);
      s.gameOver = model::kPlaying;
    }
    while (gameOn(s)) {
      if (!resumed) {
        call(g, model::enterQuadrant);
        s.leftQuadrant = model::kFalse;
      }
      while (gameOn(s) && !isSet(s.leftQuadrant)) {
        if (!resumed) {
          call(g, bridge::updateCondition);
          if (gameOn(s) && !isSet(s.leftQuadrant)) call(g, bridge::showDamageReport);
          if (gameOn(s) && !isSet(s.leftQuadrant)) call(g, bridge::showShortRangeScan);
          s.turnDone = model::kFalse;
        }
        resumed = false;
        while (gameOn(s) && !isSet(s.leftQuadrant) && !isSet(s.turnDone)) {
          if (g.keeper != nullptr) g.keeper->atCommandPrompt(g);
          call(g, bridge::readCommand);
        }
      }
    }
    // The game is over: from here on nothing of it is kept, not even its end page.
    if (g.keeper != nullptr) g.keeper->gameEnded(g);
    if (s.gameOver == model::kLost) {
      call(g, scores::endLost);
    } else {
      call(g, scores::endWon);
    }
    if (g.keeper != nullptr) g.keeper->endPagesDone(g);
    call(g, scores::offerToHall);
    con.putLine(" ");
    con.putLine(" ");
    con.putText("     Do you wish to play again (Y or N) ");
    s.keyText = con.readKey();
    con.putLine(s.keyText);
    if (s.keyText == "N" || s.keyText == "n") break;
  }
  con.setColor(7, 0, 0);
  con.setCursorVisible(true);
  con.flush();
}

}  // namespace driver
