// zelmo --scores: the tables of ZELMO.DAT as text, laid out as the top-ten page, whatever bytes
// the file holds; and the read of the file, which never makes one.
#include "cli/score_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace {

using cli::scoreListing;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A level's record with entries put in: {table with screens?, entry 1..10, the 10 bytes}.
struct Put {
  bool screens;
  int entry;
  std::string bytes;
};
std::string record(const std::vector<Put>& puts) {
  std::string r(200, '\0');
  for (const Put& p : puts) r.replace((p.screens ? 0 : 100) + (p.entry - 1) * 10, 10, p.bytes);
  return r;
}

const std::string kAbc("ABC\0\0 4474", 10);
const std::string kZed("Z  \0\0 1234", 10);

TEST(ScoreListing, ShowsBothTablesOfALevelAsTheTopTenPageDoes) {
  // Level 1 is the second record; the best entry (10) heads the left column, entry 5 the right.
  const std::string file = std::string(200, 'q') +
                           record({{true, 10, kAbc}, {true, 5, kZed}, {false, 6, kZed},
                                   {false, 1, kAbc}});
  const std::string blankRow = std::string(35, ' ') + "-";
  const std::vector<std::string> expected = {
      "           ZELMO -- TOP 10 SCORES FOR LEVEL 1",
      "                    with Deflector shields",
      "",
      "                    ABC   4474     -     Z     1234",
      blankRow,
      blankRow,
      blankRow,
      blankRow,
      "",
      "           ZELMO -- TOP 10 SCORES FOR LEVEL 1",
      "                    without Deflector shields",
      "",
      blankRow,
      blankRow,
      blankRow,
      blankRow,
      "                    Z     1234     -     ABC   4474",
  };
  EXPECT_EQ(linesOf(scoreListing(file, 1, false)), expected);
}

TEST(ScoreListing, EveryLevelComesInOrderAndBytesBeyondTheFileAreEmptyEntries) {
  // A file that ends inside the record of level 1: the rest of level 1 and levels 2 to 4 empty.
  const std::string file = std::string(200, '\0') + kAbc;
  const std::vector<std::string> lines = linesOf(scoreListing(file, std::nullopt, false));
  std::vector<std::string> titles;
  for (const std::string& l : lines) {
    if (l.find("ZELMO --") != std::string::npos) titles.push_back(l.substr(l.size() - 1));
    if (l.find("Deflector") != std::string::npos) {
      titles.back() += l.find("without") != std::string::npos ? "-" : "+";
    }
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"0+", "0-", "1+", "1-", "2+", "2-", "3+", "3-",
                                              "4+", "4-"}));
  int entries = 0;
  for (const std::string& l : lines) entries += l.find("ABC   4474") != std::string::npos;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(scoreListing("", 4, false), scoreListing(std::string(1000, '\0'), 4, false));
}

// Before a first rating is entered the file holds no byte but zeros, or none at all: the
// listing is one line that says so; one entry anywhere in what is asked for brings the tables.
TEST(ScoreListing, TablesThatHoldNothingYetAreOneLine) {
  const std::string kNone = "No game has been scored yet.\n";
  const struct {
    const char* what;
    std::string file;
    std::optional<int> level;
    std::string listing;  // empty: the tables
  } cases[] = {
      {"no file", "", std::nullopt, kNone},
      {"a file of zero bytes, as a lost first game leaves it", std::string(1000, '\0'),
       std::nullopt, kNone},
      {"a file that ends before the level asked for", std::string(200, 'q'), 3,
       "No game of level 3 has been scored yet.\n"},
      {"a level of zero bytes beside one with an entry", record({{true, 10, kAbc}}) +
       std::string(200, '\0'), 1, "No game of level 1 has been scored yet.\n"},
      {"an entry of level 4", std::string(800, '\0') + record({{false, 3, kZed}}), std::nullopt,
       ""},
      {"the same entry, level 4 asked for", std::string(800, '\0') + record({{false, 3, kZed}}),
       4, ""},
      {"a byte the game never writes", std::string(401, '\0') + "x", 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string listing = scoreListing(c.file, c.level, false);
    if (!c.listing.empty()) {
      EXPECT_EQ(listing, c.listing);
    } else {
      EXPECT_EQ(linesOf(listing).size(), c.level ? 17u : 89u) << listing;
    }
  }
}

// Each byte of an entry is one character, control codes included: the dash between the
// columns stays in column 36 and the right column follows it.
TEST(ScoreListing, OddBytesKeepTheColumns) {
  const std::string odd("\n\r\t\b\a\x1b\x7f\xb0\xdb\xff", 10);
  const std::string file = record({{true, 10, odd}, {true, 5, odd}, {true, 9, kAbc}});
  const std::vector<std::string> ascii = linesOf(scoreListing(file, 0, false));
  ASSERT_EQ(ascii.size(), 17u);
  EXPECT_EQ(ascii[3], std::string(20, ' ') + "#*o#.<^##      -     #*o#.<^##")
      << "the ASCII marks of the PC characters";
  const std::vector<std::string> unicode = linesOf(scoreListing(file, 0, true));
  EXPECT_EQ(unicode[3], std::string(20, ' ') + "◙♪○◘•←⌂░█\u00A0     -     ◙♪○◘•←⌂░█\u00A0");
  for (int row = 3; row < 8; ++row) EXPECT_EQ(ascii[row].find('-'), 35u) << ascii[row];
}

// The file as the game leaves it in the data directory, read without being made; a file that
// cannot be read is one line naming it, and status 1.
TEST(ScoreListing, PrintsFromTheDataDirectoryAndNeverMakesTheFile) {
  testing_support::TempDir dir;
  char* outText = nullptr;
  std::size_t outSize = 0;
  char* errText = nullptr;
  std::size_t errSize = 0;
  auto print = [&](const std::filesystem::path& data, std::optional<int> level) {
    std::FILE* out = open_memstream(&outText, &outSize);
    std::FILE* err = open_memstream(&errText, &errSize);
    const int status = cli::printScores(data, level, out, err);
    std::fclose(out);
    std::fclose(err);
    return status;
  };
  auto taken = [&](char*& text) {
    std::string s = text != nullptr ? text : "";
    std::free(text);
    text = nullptr;
    return s;
  };

  const std::filesystem::path none = dir.path() / "none";
  EXPECT_EQ(print(none, 3), 0);
  EXPECT_EQ(taken(outText), scoreListing("", 3, false));
  EXPECT_EQ(taken(errText), "");
  EXPECT_FALSE(std::filesystem::exists(none));

  dir.write("ZELMO.DAT", record({{false, 10, kAbc}}));
  EXPECT_EQ(print(dir.path(), 0), 0);
  EXPECT_NE(taken(outText).find("ABC   4474"), std::string::npos);
  taken(errText);

  std::filesystem::create_directory(dir.path() / "d");
  std::filesystem::create_directory(dir.path() / "d" / "ZELMO.DAT");
  EXPECT_EQ(print(dir.path() / "d", std::nullopt), 1);
  EXPECT_EQ(taken(outText), "");
  const std::string error = taken(errText);
  EXPECT_NE(error.find((dir.path() / "d" / "ZELMO.DAT").string()), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;

  // A pipe in the file's place is no file to read, and never holds the listing up.
  std::filesystem::create_directory(dir.path() / "p");
  ASSERT_EQ(::mkfifo((dir.path() / "p" / "ZELMO.DAT").c_str(), 0600), 0);
  EXPECT_EQ(print(dir.path() / "p", std::nullopt), 1);
  EXPECT_EQ(taken(outText), "");
  EXPECT_EQ(taken(errText), "zelmo: Scores are not kept: " +
                                (dir.path() / "p" / "ZELMO.DAT").string() +
                                " is not a plain file of yours.\n");
}

}  // namespace
