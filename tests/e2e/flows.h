// What the end-to-end tests know of the game itself: its welcome text, waiting for it to settle
// at a key, a player who answers every question the quickest way to the end of the program
// (no instructions, no screens, level 0, self-destruct, no second game), and the bridge as a
// player reads it: the figures of the status panel and a warp move.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/pane.h"

namespace e2e {

inline constexpr std::string_view kWelcome = "     Welcome to Zelmo 1.2";

// The screen once it has stopped changing for `quiet` (the game waits for a key).
Capture settle(const Pane& pane, Millis quiet = 300ms, Millis timeout = 10s);
// The game has started and waits for its first key.
bool waitForFirstKey(const Pane& pane);

// The last row that is not blank, without its trailing blanks.
std::string lastLine(const Capture& c);
int count(const Capture& c, std::string_view text);

// How the opening questions and the play-again question are answered.
struct Answers {
  bool instructions = false;
  bool screens = false;
  bool playAgain = false;
};

// The key that answers the question on the screen, other than a command; empty when nothing is
// asked yet (or a command is).
std::string answerFor(const Capture& c, const Answers& answers);
// The key the quick player gives to what the screen asks; empty when nothing is asked yet.
std::string quickAnswer(const Capture& c);
// Plays on with quick answers until the program ends; its exit status. `atEveryKey` sees the
// screen each time the game waits for a key, before the answer goes in.
std::optional<int> playToEnd(const Pane& pane, Millis timeout = 60s,
                             const std::function<void(const Capture&)>& atEveryKey = {});
// Answers with quick keys until a "(Y or N)" question waits on the last line.
bool reachYesNoQuestion(const Pane& pane);

// --- the bridge ---

// The bridge waits for a command: its prompt "*" stands after "COMMAND:".
bool atCommandPrompt(const Capture& c);
// Answers the opening questions and the orders page until the bridge waits for a command.
bool reachBridge(const Pane& pane, const Answers& answers = {}, Millis timeout = 20s);

// The figures of the status panel as the screen shows them.
struct Figures {
  int cruisersLeft = 0;
  int torpedoes = 0;
  int energy = 0;
  int stardate = 0;
  std::string condition;  // six characters: "DOCKED", " RED  ", "YELLOW" or "GREEN "
  int quadRow = 0, quadCol = 0;
  int shipRow = 0, shipCol = 0;
  int prevRow = 0, prevCol = 0;  // the sector before the last move
};
Figures readFigures(const Capture& c);
// The symbol of sector (row, col) of the short range scan: ".", "F", "G", "B" or "*".
std::string sectorGlyph(const Capture& c, int row, int col);
// How many sectors of the short range scan show the symbol.
int countSectors(const Capture& c, std::string_view glyph);

// A warp move of one sector from where the figures `was` put the ship, down or (from the bottom
// row) up, so that it stays inside the quadrant; it ends the turn. With `redo` the first answer
// to the course is refused ("Redo from start") and the course given again. A question to
// re-energize the deflector screens is declined. Returns the screen once the bridge waits for
// the next command, or nothing when it did not come back in time (the game may have ended).
std::optional<Capture> moveOneSector(const Pane& pane, const Figures& was, bool redo = false);

}  // namespace e2e
