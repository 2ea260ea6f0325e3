// zelmo --scores: the top-ten tables of ZELMO.DAT as plain text, laid out as the top-ten page
// shows them, for a terminal, a pipe or a file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace cli {

// The tables held by `file` (the bytes of ZELMO.DAT; bytes beyond its end read as zero bytes,
// as the game reads them): those of one level, or of every level, each with deflector screens
// first, then without. Every byte of an entry is one character: a zero byte a blank, any other
// its PC glyph in UTF-8 (`unicode`) or a plain ASCII mark, so the columns hold whatever the file
// holds. Lines carry no trailing blanks. Where the tables asked for hold nothing yet (the file
// has none of their bytes, or zero bytes only), one line says so instead.
std::string scoreListing(const std::string& file, std::optional<int> level, bool unicode);

// Reads ZELMO.DAT of the data directory without creating it (a missing file holds empty
// tables) and prints the listing to `out` in the encoding of the locale. Returns the exit
// status: 0, or 1 after a line on `err` when the file cannot be read.
int printScores(const std::filesystem::path& dataDir, std::optional<int> level, std::FILE* out,
                std::FILE* err);

}  // namespace cli
