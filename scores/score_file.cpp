// The score file and the top-ten page. A won game's entry is made twice: once in memory, to
// ask for the initials, and again at the write, against the record as the file holds it then,
// so that a game that ended meanwhile in the same directory keeps its entry as well.
#include "scores/score_file.h"

#include <algorithm>

#include "console/numbers.h"
#include "failure/failure.h"

namespace scores {

namespace {

using model::kEntryLength;
using model::kHalfLength;
using model::kRecordLength;
using model::kTableEntries;

bool withScreens(const model::GameState& s) { return s.shieldsMode == "Y"; }

int recordNumber(const model::GameState& s) {
  return static_cast<int>(model::indexOf(s.scoreRecordNo));
}

// The half of a record that holds the table of the mode played.
std::string halfOf(const std::string& record, bool screens) {
  return midText(record, screens ? 1 : kHalfLength + 1, kHalfLength);
}

ScoreTable tableOf(const std::string& half) {
  ScoreTable table;
  for (int i = 1; i <= kTableEntries; ++i) {
    table[i] = midText(half, kEntryLength * i - 9, kEntryLength);
  }
  return table;
}

// The record with the table put into the half of the mode played; the other half is kept as
// the record holds it. A table with an entry of blanks only (possible only in a file that the
// game did not write) is refused before anything is written.
std::string recordWith(const std::string& record, const ScoreTable& table, bool screens) {
  std::string built;
  if (!screens) built = midText(record, 1, kHalfLength);
  for (const std::string& entry : table) {
    built += entry;
    if (std::all_of(entry.begin(), entry.end(), [](char c) { return c == ' '; })) {
      throw failure::Failure(failure::kIllegalFunctionCall);
    }
  }
  if (screens) built += midText(record, kHalfLength + 1, kHalfLength);
  built.resize(kRecordLength, ' ');
  return built;
}

// Why a step of the score file failed, in the few words of the saved game's line ("The game in
// progress is not being kept: disk full."), from the number of the failure that the trap
// reported above it.
std::string failureReason(int number) {
  switch (number) {
    case failure::kDiskFull: return "disk full";
    case failure::kPermissionDenied: return "no permission";
    case failure::kDiskNotReady: return "disk not ready";
    case failure::kFileNotFound:
    case failure::kPathNotFound: return "no directory";
    case failure::kBadFileName: return "bad file name";
    case failure::kPathFileAccessError: return "name taken";
    case failure::kBadRecordNumber: return "bad record number";
    default:
      // Below 50 the game's own checks refused what the file holds (an entry of blanks, which
      // the game never writes); the disk did not fail.
      return number < 50 ? "bad table" : "disk error";
  }
}

}  // namespace

std::string midText(const std::string& text, int p, int n) {
  if (p < 1 || static_cast<std::size_t>(p) > text.size()) return "";
  return text.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n));
}

void replaceText(std::string& entry, int p, int m, std::string_view t) {
  if (p < 1 || static_cast<std::size_t>(p) > entry.size()) {
    throw failure::Failure(failure::kIllegalFunctionCall);
  }
  const std::size_t from = static_cast<std::size_t>(p - 1);
  const std::size_t count = std::min({static_cast<std::size_t>(m), entry.size() - from, t.size()});
  entry.replace(from, count, t.substr(0, count));
}

int enterRating(ScoreTable& table, float rating) {
  int place = kTableEntries;
  while (place >= 1 && !(rating > console::textNumber(midText(table[place], 6, 5)))) --place;
  if (place == 0) return 0;
  for (int j = 1; j < place; ++j) table[j] = table[j + 1];
  replaceText(table[place], 6, 10, console::numberText(rating));
  return place;
}

void loadScoreTable(Game& g) {
  model::GameState& s = g.s;
  // The record number first: a save after a failed opening must still go to this level.
  s.scoreRecordNo = s.galaxySize - 3;
  s.fileBuffer.clear();
  g.file.openRecords(kScoreFile, kRecordLength);
  s.fileBuffer = g.file.readRecord(recordNumber(s));
  s.scoreHalf = halfOf(s.fileBuffer, withScreens(s));
  s.scoreTable = tableOf(s.scoreHalf);
}

bool tableLoaded(const model::GameState& s) {
  return s.fileBuffer.size() == static_cast<std::size_t>(kRecordLength);
}

void saveScoreTable(Game& g) {
  model::GameState& s = g.s;
  const bool screens = withScreens(s);
  const float rating = s.rating;
  const std::string initials = midText(s.scoreTable[s.i], 1, 3);
  s.fileBuffer = g.file.updateRecord(recordNumber(s), [&](const std::string& record) {
    ScoreTable table = tableOf(halfOf(record, screens));
    const int place = enterRating(table, rating);
    // Ten better ratings came in from other games while the player typed: nothing to write.
    if (place == 0) return record;
    replaceText(table[place], 1, 3, initials);
    return recordWith(record, table, screens);
  });
  s.scoreHalf = s.fileBuffer;
  s.scoreTable = tableOf(halfOf(s.fileBuffer, screens));
}

void showTopTen(Game& g) {
  model::GameState& s = g.s;
  console::Console& con = g.con;
  if (s.clearBetweenScreens != 0) con.clearScreen();
  con.putLine(" ");
  con.putLine(" ");
  con.putText("           ZELMO -- TOP 10 SCORES FOR LEVEL");
  con.putNumberLine(s.galaxySize - 4);
  if (withScreens(s)) {
    con.putLine("                    with Deflector shields");
    con.putLine(" ");
  }
  // Two columns: the best five on the left, the next five on the right. An entry fills its
  // ten cells whatever it holds: a tab, a line end or a shorter entry would move the columns.
  const auto cells = [](std::string entry) {
    entry.resize(static_cast<std::size_t>(kEntryLength), ' ');
    return entry;
  };
  for (int i = kTableEntries; i >= 6; --i) {
    con.putText(console::spaces(20));
    con.putGlyphs(cells(s.scoreTable[i]));
    con.putText("     -     ");
    con.putGlyphs(cells(s.scoreTable[i - 5]));
    con.putLine("");
  }
}

std::string troubleText(ScoreTrouble trouble, const std::string& file, int failure) {
  const std::string why = failure != 0 ? " (" + failureReason(failure) + ")" : "";
  switch (trouble) {
    case ScoreTrouble::kNotPlain:
      return "Scores are not kept: " + file + " is not a plain file of yours.";
    case ScoreTrouble::kUnreadable:
      return "Scores are not kept: " + file + " cannot be read" + why + ".";
    case ScoreTrouble::kNotKept:
      return "Scores are not kept in this page.";
    case ScoreTrouble::kUnsaved:
      return "The score was not saved: " + file + " cannot be written" + why + ".";
  }
  return "";
}

}  // namespace scores
