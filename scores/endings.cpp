// The losing and the winning end pages: the final figures, the rating of a won game, its place
// in the top ten of the level and mode with the player's initials, and the top-ten page.
#include "scores/endings.h"

#include <chrono>

#include "bridge/dialogue.h"
#include "console/numbers.h"
#include "failure/failure.h"
#include "recovery/trap.h"
#include "scores/score_file.h"

namespace scores {

namespace {

inline constexpr int kDivisionByZero = 11;

// The player gets a moment to see the bridge as the ship went down before the page changes.
inline constexpr std::chrono::milliseconds kLastLook{1000};

}  // namespace

void endLost(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  con.moveTo(4, 46);
  con.putField("#####", s.energy);
  con.pause(kLastLook);
  con.dropTypedKeys();  // keys typed while the ship went down would dismiss the page unseen
  if (s.clearBetweenScreens != 0) con.clearScreen();
  con.putLine(" ");
  con.putLine(" ");
  con.putText("     It is stardate ");
  con.putNumber(s.stardate);
  con.putLine(".");
  con.putLine("     The Farstrider has been destroyed!!");
  con.putLine("     The Concordate will be conquered.");
  con.putText("     There are still");
  con.putNumber(s.enemiesTotal);
  con.putLine("gorvath battle cruisers left.");
  recovery::call(g, bridge::waitForKey);
  recovery::call(g, loadScoreTable);
  recovery::call(g, showTopTen);
}

void endWon(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  if (s.clearBetweenScreens != 0) con.clearScreen();
  con.putLine(" ");
  con.putLine(" ");
  // Cruisers destroyed per year, times 1000: the division first, then the product.
  const double years = static_cast<double>(s.stardate) - static_cast<double>(s.startDate);
  if (years == 0) throw failure::Failure(kDivisionByZero);
  s.rating = model::whole(static_cast<double>(s.enemiesAtStart) / years * 1000.0);
  con.putText("     It is stardate ");
  con.putNumber(s.stardate);
  con.putLine(".");
  con.putLine("     The Concordate has been saved.");
  con.putLine("     You have been promoted to Admiral!");
  recovery::call(g, loadScoreTable);

  const int place = enterRating(s.scoreTable, s.rating);
  s.i = static_cast<float>(place);
  s.found = place != 0 ? model::kTrue : model::kFalse;
  if (place != 0) {
    con.putLine(" ");
    con.putText("     Your score is in the top 10 for level ");
    con.putNumberLine(s.galaxySize - 4);
    if (s.shieldsMode == "Y") con.putLine("     With Deflector Shields.");
    s.keyText = "   ";
    replaceText(s.scoreTable[place], 1, 3, s.keyText);
    s.keyText = con.readText("     Please give your initials ");
    replaceText(s.scoreTable[place], 1, 3, s.keyText);
    // Called directly: a refused or failed write abandons the whole end page.
    saveScoreTable(g);
  } else {
    con.putText("     ");
    con.putNumber(s.enemiesAtStart);
    con.putText(" Gorvaths in ");
    con.putNumber(s.stardate - s.startDate);
    con.putText(" years.  Rating = ");
    con.putNumberLine(s.rating);
    recovery::call(g, bridge::waitForKey);
  }
  recovery::call(g, showTopTen);
}

}  // namespace scores
