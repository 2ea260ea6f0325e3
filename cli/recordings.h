// The recordings on the command line: where a sitting is recorded, --verify, --recordings and
// --replay.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/append_file.h"

namespace cli {

inline constexpr const char* kRecordingsDir = "recordings";

// ZELMO_RECORD=off (or 0, no, false) asks for no recording.
bool recordingOff();
// The player's folder of recordings in the data directory: recordings/ in a directory of the
// player's own; in one that several players share (someone else's), recordings-UID/, one for
// each player (UID the player's user number), as each keeps ZELMO-UID.SAV there.
std::filesystem::path recordingsFolder(const std::filesystem::path& dataDir);
// Where a sitting of that start and seed is recorded unless the player chose: a new file in the
// player's folder of recordings (platform::Making::kNewInFolder), made there and nowhere else;
// another one of the same second and seed is not overwritten.
platform::AppendPlace newRecording(const std::filesystem::path& dataDir, std::time_t start,
                                   std::uint32_t seed);
// A new file in the recordings directory for a sitting of that start and seed; another one of
// the same second and seed is not overwritten.
std::filesystem::path newRecordingPath(const std::filesystem::path& dir, std::time_t start,
                                       std::uint32_t seed);

// A path as the player would type it: relative to the working directory when it lies below it,
// from ~ when it lies in the home directory, otherwise absolute.
std::string shownPath(const std::filesystem::path& path);

// At most this many bytes of a file are read, whatever it is.
std::optional<std::string> readBounded(const std::string& file, std::size_t most,
                                       std::string& why);

// zelmo --verify FILE [--json]: returns the exit status (0 genuine, 1 differs, 2 no recording).
int verifyRecording(const std::string& file, bool json, std::FILE* out, std::FILE* err);
// zelmo --recordings: one line each, newest first.
int listRecordings(const std::filesystem::path& dir, std::FILE* out, std::FILE* err);
// The newest recording of the directory, if there is one.
std::optional<std::filesystem::path> newestRecording(const std::filesystem::path& dir);

}  // namespace cli
