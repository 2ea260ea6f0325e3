// ZELMO.DAT, the top-ten tables of every level and screens mode, and the top-ten page. The
// file is a row of 200-byte records, one per level: the table played with deflector screens in
// the first 100 bytes, the other in the last 100; ten entries of 10 bytes per table, the best
// last. An entry is the initials (3), two bytes the game never writes, and the rating as text.
#pragma once

#include <string>
#include <string_view>

#include "model/game.h"

namespace scores {

using model::Game;
using ScoreTable = model::Table<std::string, 1, 10>;

inline constexpr const char* kScoreFile = "ZELMO.DAT";

// Opens (creating when missing) the score file and reads the table of the level and mode just
// played into scoreTable.
void loadScoreTable(Game& g);
// Whether the last loadScoreTable went through; when it failed, scoreTable is no table of the
// file's and must be neither shown nor written.
bool tableLoaded(const model::GameState& s);
// A step of endWon: when it fails, the page ends after the report and the word that the score
// was not saved, and the file keeps its old record. Enters the rating of entry i (rating and i
// of the record) with its initials into the table as the file holds it at this moment, which
// another game may have changed since loadScoreTable, and writes it back; scoreTable is then
// the table as written.
void saveScoreTable(Game& g);
// The page of the table: every entry in ten cells, whatever bytes the file gave it.
void showTopTen(Game& g);

// What the end pages say when the score file lets the player down, naming the file as the
// player finds it (FileChannel::shownName) and, where a failure stopped the load or the save,
// its reason in a few words from the failure's number: "Scores are not kept: ZELMO.DAT cannot
// be read (disk full)." Without a failure (0), the line gives no reason.
enum class ScoreTrouble {
  kNotPlain,    // not the game's to use: a directory, a device, a link that may not be followed
  kUnreadable,  // the table could not be loaded
  kUnsaved,     // the save failed; the old file is kept
  kNotKept,     // the player keeps no files (FileChannel::keepsFiles)
};
std::string troubleText(ScoreTrouble trouble, const std::string& file, int failure = 0);

// At most n characters of text from position p (from 1); empty when p lies beyond the end.
std::string midText(const std::string& text, int p, int n);
// Replaces, from position p, at most m characters of entry by the first characters of t; the
// entry keeps its length. A position beyond the entry's end is failure 5.
void replaceText(std::string& entry, int p, int m, std::string_view t);
// Finds the place of a rating in the table (the highest entry whose rating it beats; an equal
// rating goes below), moves the entries under that place down one (the lowest falls out) and
// writes the rating into the place. Returns the place, or 0 when the rating beats no entry.
int enterRating(ScoreTable& table, float rating);

}  // namespace scores
