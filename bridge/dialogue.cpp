// The opening dialogue of every game: instructions with the help pager over ZELMO.HLP, the
// deflector screens question, the level page and the level question; and the pause for a key
// that the help pager, the orders page and the end pages share.
#include "bridge/dialogue.h"

#include <algorithm>
#include <string>

#include "console/numbers.h"
#include "recovery/trap.h"

namespace bridge {

namespace {

const char* const kHelpFile = "ZELMO.HLP";

const char* const kLevelPage[] = {
    "Level of difficulty:",
    " ",
    "     In a standard version of Nebulark, the galaxy is",
    "divided into 8 by 8 quadrants.  In Zelmo, the player has",
    "the option of choosing the size of the galaxy.",
    " ",
    "     Level of difficulty",
    "            0                a 4 by 4 quadrant galaxy.",
    "            1                a 5 by 5 quadrant galaxy.",
    "            2                a 6 by 6 quadrant galaxy.",
    "            3                a 7 by 7 quadrant galaxy.",
    "            4                a 8 by 8 quadrant galaxy.",
};

// A question answered with one key: the key is read without echo and then shown after the
// question, followed by a line end.
std::string askKey(Game& g, const char* question) {
  g.con.putText(question);
  g.s.keyText = g.con.readKey();
  g.con.putLine(g.s.keyText);
  return g.s.keyText;
}

// Pages the help text. A line starting with ".CONT" is a page break, any other line starting
// with a full stop is a comment for whoever edits the file; every other line is shown as it
// is, control characters included. The text scrolls freely between page breaks. A missing or
// unreadable file fails here and ends the help text.
void showHelp(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  if (s.clearBetweenScreens != 0) con.clearScreen();
  g.file.openText(kHelpFile);
  while (!g.file.atEnd()) {
    const std::string line = g.file.readLine();
    if (line.empty() || line[0] != '.') {
      con.putText(console::spaces(static_cast<int>(model::indexOf(s.textIndent))));
      con.putLine(line);
    } else if (line.compare(1, 4, "CONT") == 0) {
      recovery::call(g, waitForKey);
    }
  }
  // The file stays open; the next opening of the channel closes it.
}

void showLevelPage(Game& g) {
  if (g.s.clearBetweenScreens != 0) g.con.clearScreen();
  for (const char* line : kLevelPage) g.con.putLine(line);
}

}  // namespace

void askOptions(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  if (!g.opening.empty()) {
    con.putLine(" ");
    con.putLine(" " + g.opening);
  }
  con.putLine(" ");
  const std::string help = askKey(g, " Do you wish to receive instructions (Y or N) ");
  s.wantsHelp = (help == "Y" || help == "y") ? "Y" : "";
  // A help file that cannot be read is reported, and the report stays until a key. Then the
  // failure abandons the dialogue, as the error trap abandons any routine, and the previous
  // game's screens and level stand. Only the first game of a run, which has no previous
  // answers (no level yet), asks the questions all the same.
  if (s.wantsHelp == "Y" && !callHeld(g, showHelp) && s.galaxySize != 0) return;

  con.putLine(" ");
  const std::string screens = askKey(g, " Do you wish to play with deflector screens (Y or N) ");
  // Screens are the default: only N declines them.
  s.shieldsMode = (screens == "N" || screens == "n") ? "" : "Y";
  if (s.wantsHelp == "Y") showLevelPage(g);

  con.putLine(" ");
  // A key from 5 to 9 is refused without echo, so the question is printed again right after
  // the last one; any key that is not a digit reads as 0 and is taken as level 0.
  do {
    s.galaxySize = 0;
    con.putText(" What level of difficulty would you prefer ");
    s.keyText = con.readKey();
    s.galaxySize = console::textNumber(s.keyText);
  } while (!(s.galaxySize >= 0 && s.galaxySize < 5));
  con.putLine(console::numberText(s.galaxySize));
  s.galaxySize = s.galaxySize + 4;
}

bool callHeld(Game& g, model::Routine routine) {
  if (recovery::call(g, routine)) return true;
  recovery::call(g, waitForKey);
  return false;
}

std::vector<std::string> messageRows(std::string_view text, int width) {
  const std::size_t indent = std::min(text.find_first_not_of(' '), text.size());
  const std::string lead(text.substr(0, indent));
  const auto room = static_cast<std::size_t>(std::max(1, width - static_cast<int>(indent)));
  std::vector<std::string> rows;
  std::string row;
  const auto endRow = [&] {
    rows.push_back(lead + row);
    row.clear();
  };
  std::size_t at = indent;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word = text.substr(at, end - at);
    at = end < text.size() ? end + 1 : end;
    if (word.empty()) continue;
    if (!row.empty() && row.size() + 1 + word.size() > room) endRow();
    if (!row.empty()) row += ' ';
    // A word wider than a row fills rows of its own.
    while (row.size() + word.size() > room) {
      const std::size_t fits = room - row.size();
      row += word.substr(0, fits);
      word.remove_prefix(fits);
      endRow();
    }
    row += word;
  }
  if (!row.empty() || rows.empty()) endRow();
  return rows;
}

void putMessage(console::Console& con, std::string_view text) {
  for (const std::string& row : messageRows(text, console::kCols)) con.putLine(row);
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
