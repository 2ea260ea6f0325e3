// What a listing of recordings tells of one: read from its header and its markers, without
// playing it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace recording {

struct Summary {
  std::filesystem::path file;
  std::int64_t start = 0;        // seconds since 1970, UTC
  std::uint32_t seed = 0;
  int games = 0;                 // games begun
  std::string best;              // the best result: "won 8040", "lost", "self-destructed", or
                                 // "not finished"
  std::uint64_t millis = 0;      // the time of its last event
};

// The summary of a recording's text; none when it is not one.
std::optional<Summary> summarize(std::string_view text);
// Every recording (*.cast) of the directory that is one, newest first.
std::vector<Summary> listDirectory(const std::filesystem::path& dir);
// The line of a summary: "2026-12-25 21:04  seed 2247704966  2 games  won 8040  12:34  FILE".
std::string summaryLine(const Summary& s);

}  // namespace recording
