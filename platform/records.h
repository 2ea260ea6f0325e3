// The rules of a file of fixed-size records, the same for every file channel: where record n
// lies, what a record beyond the end of the file reads as, what a change writes, and how the
// file grows for a record beyond its end. Pure functions over offsets and bytes; the channels
// read and write the file themselves (on the disk, in the browser's storage, in a replay's
// memory).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::records {

// Where record `number` (from 1) of records of `length` bytes begins. A number below 1 is
// failure 63, a bad record number.
std::uint64_t offsetOf(int number, int length);

// The record as the file holds it, from the bytes found at its place (fewer at the end of the
// file, none beyond it): what is missing reads as zero bytes.
std::string fromHeld(std::string_view held, int length);

// Record `number` of the file's bytes `file`.
std::string recordIn(std::string_view file, int number, int length);

// What a change of the record `current` writes: the record that it returned, cut or filled up
// with zero bytes to the record's length. Nothing when that is the record as it was: then
// nothing is written.
std::optional<std::string> changed(const std::string& current, std::string next, int length);

// Writes `record`, a whole record, into the file's bytes as record `number`. A record beyond the
// end extends the file; the records skipped over read as zero bytes.
void writeInto(std::string& file, int number, std::string_view record);

}  // namespace platform::records
