// A game over the scripted terminal, a seeded generator, a fixed clock and a fresh temporary
// working directory: what most tests of the game start from.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "terminals/scripted_terminal.h"
#include "driver/sitting.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/save_file.h"

namespace testing_support {

// Reading a screen: `text` gives `length` characters of row r from `column` on, as stored;
// `lineFrom` the row from `column` on and `line` the whole row, without trailing blanks;
// `pageText` rows 1 to 24 end to end, so that a line that wraps reads as one text; and
// `screenText` the whole screen as a reader sees it: every row without its trailing blanks,
// each starting on a new line, and no blank rows after the last written one. There a zero
// character (the bytes of a score entry that were never written) shows as '_'.
inline std::string text(const console::Screen& screen, int r, int column, int length) {
  return screen.rowText(r).substr(static_cast<std::size_t>(column - 1),
                                  static_cast<std::size_t>(length));
}
inline std::string lineFrom(const console::Screen& screen, int r, int column) {
  std::string rest = screen.rowText(r).substr(static_cast<std::size_t>(column - 1));
  return rest.erase(rest.find_last_not_of(' ') + 1);
}
inline std::string line(const console::Screen& screen, int r) { return lineFrom(screen, r, 1); }
inline std::string pageText(const console::Screen& screen) {
  std::string page;
  for (int r = 1; r <= console::kWorkRows; ++r) page += screen.rowText(r);
  return page;
}
std::string screenText(const console::Screen& screen);
// Rows 1 to 24 without their leading and trailing blanks, the non-empty ones joined by one blank: a message
// that breaks between words over several rows reads as one text.
inline std::string pageWords(const console::Screen& screen) {
  std::string words;
  for (int r = 1; r <= console::kWorkRows; ++r) {
    std::string row = line(screen, r);
    row.erase(0, row.find_first_not_of(' '));
    if (row.empty()) continue;
    if (!words.empty()) words += ' ';
    words += row;
  }
  return words;
}

// The whole file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A temporary directory removed when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view contents) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct TestGame {
  explicit TestGame(std::uint64_t seed = 1, double seconds = 12 * 3600.0)
      : random(seed), clock(seconds), files(dir.path()), con(term), g(con, random, clock, files) {}

  // The text of a row, or `length` characters of it from `column`.
  std::string row(int r) const { return con.screen().rowText(r); }
  std::string text(int r, int column, int length) const {
    return testing_support::text(con.screen(), r, column, length);
  }
  const console::Cell& cell(int r, int column) const { return con.screen().at(r, column); }

  TempDir dir;
  terminals::ScriptedTerminal term;
  platform::MixingRandom random;
  platform::FixedClock clock;
  platform::DiskFiles files;
  console::Console con;
  model::Game g;
};

// A sitting as the program plays it, over the scripted terminal in a directory of the test's:
// the seed gives the generator and the game clock. With `keep` the game in progress is kept in
// ZELMO.SAV there, as the program keeps it.
struct SittingGame {
  SittingGame(std::uint32_t seed, const std::filesystem::path& directory, bool keep = true,
              bool askToResume = true)
      : files(directory),
        saveFile(keep ? std::make_unique<platform::DiskSaveFile>(directory) : nullptr),
        sitting(con, files, seed, saveFile.get(), askToResume) {}

  // Plays until the keys run out or the terminal hangs up.
  void play() {
    try {
      sitting.play();
    } catch (const terminals::ScriptExhausted&) {
    } catch (const console::SessionEnded&) {
    }
  }

  terminals::ScriptedTerminal term;
  console::Console con{term};
  platform::DiskFiles files;
  std::unique_ptr<platform::DiskSaveFile> saveFile;
  driver::Sitting sitting;
};

// The game's three colour settings as cell attributes.
inline constexpr console::Attr kNormal{7, 1, false};
inline constexpr console::Attr kAlert{15, 1, false};
inline constexpr console::Attr kDanger{7, 4, true};

}  // namespace testing_support
