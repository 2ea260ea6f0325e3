// The losing and the winning end pages: the final figures, the rating of a won game, its place
// in the top ten of the level and mode with the player's initials, and the top-ten page.
#include "scores/endings.h"

#include <chrono>
#include <cstdlib>
#include <optional>

#include "bridge/dialogue.h"
#include "console/numbers.h"
#include "console/terminal.h"
#include "failure/failure.h"
#include "model/bridge_layout.h"
#include "recovery/trap.h"
#include "scores/score_file.h"

namespace scores {

namespace {

inline constexpr int kDivisionByZero = 11;

// The player gets a moment to see the bridge as the ship went down before the page changes.
inline constexpr std::chrono::milliseconds kLastLook{1000};


// What became of the score file: the trouble, and the number of the failure that caused it (0
// where none did), whose reason the line names.
struct Trouble {
  ScoreTrouble what;
  int failure = 0;
};

// Says what became of the score file, in one alert line where the table would have stood, and
// holds it, with the trap's report above it where there is one, until a key: the next page
// would clear both before anyone could read them. A long path goes on the next rows.
void holdTrouble(Game& g, Trouble trouble) {
  console::Console& con = g.con;
  con.colorAlert();
  bridge::putMessage(
      con, "     " + troubleText(trouble.what, g.file.shownName(kScoreFile), trouble.failure));
  con.colorNormal();
  recovery::call(g, bridge::waitForKey);
}

// A step of the score file under the error trap, which reports its failure as it does every
// routine's; the step keeps the failure's number as well, for the line that follows.
struct ScoreStep {
  Game& game;
  console::Console& con;  // the trap reports on the game's console
  model::Routine routine;
  int failure = 0;
};

void runStep(ScoreStep& step) {
  try {
    step.routine(step.game);
  } catch (const failure::Failure& f) {
    step.failure = f.number();
    throw;
  }
}

// Runs the routine through the trap; the number of the failure that abandoned it, 0 when it
// went through.
int scoreStep(Game& g, model::Routine routine) {
  ScoreStep step{g, g.con, routine};
  recovery::call(step, runStep);
  return step.failure;
}

// The kept game that could not be ended, where its end could not be made final: what is
// wrong and what the player can do, in the alert colours. Nothing when the end is final.
bool showEndTrouble(Game& g) {
  const std::string trouble = g.keeper != nullptr ? g.keeper->endTrouble() : std::string();
  if (trouble.empty()) return false;
  g.con.colorAlert();
  bridge::putMessage(g.con, "     " + trouble);
  g.con.colorNormal();
  return true;
}

// Loads the table of the level and mode played; or says why there is none: the player keeps no
// files, the file is not the game's to use (then it is not touched at all), or it could not be
// read (the trap has said which failure, and the line says why).
std::optional<Trouble> openScores(Game& g) {
  if (!g.file.keepsFiles()) return Trouble{ScoreTrouble::kNotKept};
  if (!g.file.isPlainFileOfPlayer(kScoreFile)) return Trouble{ScoreTrouble::kNotPlain};
  const int failed = scoreStep(g, loadScoreTable);
  if (!tableLoaded(g.s)) return Trouble{ScoreTrouble::kUnreadable, failed};
  return std::nullopt;
}

// Tells the keeper what the game came to: the recording of the sitting marks it so.
void tellEnding(Game& g, model::Ending::Kind kind, std::string initials = {}) {
  if (g.keeper == nullptr) return;
  model::Ending ending;
  ending.kind = kind;
  if (kind == model::Ending::Kind::kWin) ending.rating = static_cast<long>(g.s.rating);
  ending.initials = std::move(initials);
  g.keeper->gameCameTo(g, ending);
}

// The initials as the table holds them at the rating's place.
std::string initialsAt(const model::GameState& s, int place) {
  return s.scoreTable[place].substr(0, 3);
}

// The line of a rating that has no place in the table.
void showRating(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  con.putText("     ");
  con.putNumber(s.enemiesAtStart);
  con.putText(" Gorvaths in ");
  con.putNumber(s.stardate - s.startDate);
  con.putText(" years.  Rating = ");
  con.putNumberLine(s.rating);
}

}  // namespace

void endLost(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  // The command that ended the game is still the one taken last: 1 destroys the ship itself.
  tellEnding(g, s.command == 1 ? model::Ending::Kind::kSelfDestruct : model::Ending::Kind::kLoss);
  con.moveTo(model::layout::kEnergy);
  con.putField("#####", s.energy);
  con.pause(kLastLook, console::TypedKeys::kDropped);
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
  showEndTrouble(g);
  recovery::call(g, bridge::waitForKey);
  if (const std::optional<Trouble> trouble = openScores(g)) {
    holdTrouble(g, *trouble);
    return;
  }
  recovery::call(g, showTopTen);
}

namespace {

void showWonPages(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  if (s.clearBetweenScreens != 0) con.clearScreen();
  con.putLine(" ");
  con.putLine(" ");
  // Cruisers destroyed per year, times 1000, rounded down. Both counts are whole numbers, so
  // the quotient is taken exactly: 201 cruisers in 25 years rate 8040, not a point less.
  const auto cruisers = static_cast<long long>(s.enemiesAtStart);
  const auto years = static_cast<long long>(s.stardate) - static_cast<long long>(s.startDate);
  if (years == 0) throw failure::Failure(kDivisionByZero);
  const lldiv_t perYear = std::lldiv(cruisers * 1000, years);
  const bool roundDown = perYear.rem != 0 && (perYear.rem < 0) != (years < 0);
  s.rating = static_cast<float>(perYear.quot - (roundDown ? 1 : 0));
  con.putText("     It is stardate ");
  con.putNumber(s.stardate);
  con.putLine(".");
  con.putLine("     The Concordate has been saved.");
  con.putLine("     You have been promoted to Admiral!");
  // A game that could be offered again is not scored now: it is, once, when it ends for good.
  if (showEndTrouble(g)) {
    tellEnding(g, model::Ending::Kind::kWin);
    showRating(g);
    recovery::call(g, bridge::waitForKey);
    return;
  }
  // Without a table the rating has no place to go, and the page says so.
  if (const std::optional<Trouble> trouble = openScores(g)) {
    tellEnding(g, model::Ending::Kind::kWin);
    showRating(g);
    holdTrouble(g, *trouble);
    return;
  }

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
    try {
      s.keyText = con.readText("     Please give your initials ");
    } catch (const console::SessionEnded& ended) {
      if (!ended.hungUp()) throw;
      // The terminal has gone while the player typed: the rating is entered all the same,
      // with the initials typed so far (the blanks stay where none were).
      const std::string& typed = con.lineSoFar();
      s.keyText = console::textItem(typed).value_or(typed);
      replaceText(s.scoreTable[place], 1, 3, s.keyText);
      tellEnding(g, model::Ending::Kind::kWin, initialsAt(s, place));
      try {
        saveScoreTable(g);
      } catch (const failure::Failure&) {
        // Nobody is left to read a report.
      }
      throw;
    }
    replaceText(s.scoreTable[place], 1, 3, s.keyText);
    tellEnding(g, model::Ending::Kind::kWin, initialsAt(s, place));
    // The write is a step of this page: a refused or failed one ends the page after the
    // report, with no table, since the table in memory is not the file's.
    if (const int failed = scoreStep(g, saveScoreTable)) {
      holdTrouble(g, {ScoreTrouble::kUnsaved, failed});
      return;
    }
  } else {
    tellEnding(g, model::Ending::Kind::kWin);
    showRating(g);
    recovery::call(g, bridge::waitForKey);
  }
  recovery::call(g, showTopTen);
}

}  // namespace

void endWon(Game& g) { showWonPages(g); }

// The offer to send a won game to the hall of fame, and its outcome in one line, shown for a
// moment. The exchange is not part of the game: its recording leaves it out, its key does not
// tick the game clock, and the screen goes back to what it was before the question, so that
// the sitting goes on as its replay (which has no hall) goes on.
void offerToHall(Game& g) {
  if (g.hall == nullptr || g.s.gameOver != model::kWon) return;
  console::Console& con = g.con;
  const console::Screen before = con.screen();
  if (g.keeper != nullptr) g.keeper->asideBegins(g);
  con.hearKeys(false);
  auto back = [&] {
    con.hearKeys(true);
    if (g.keeper != nullptr) g.keeper->asideEnds(g);
  };
  try {
    con.putLine(" ");
    con.putText(" Send this game to the hall of fame at " + g.hall->host() + " (Y or N)? ");
    const std::string answer = con.readKey();
    con.putLine(answer);
    if (answer == "Y" || answer == "y") {
      con.putLine(" " + g.hall->send());
      con.pause(kHallOutcomeShown);
    }
  } catch (...) {
    back();
    throw;
  }
  back();
  con.restoreScreen(before);
}

}  // namespace scores
