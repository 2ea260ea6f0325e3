// What the two backends share: the columns of an entry as both read them, and the statements
// that are the same text in both dialects apart from their placeholders.
#pragma once

namespace hall::sql {

// The columns of an Entry, in the order both backends read them.
inline constexpr const char* kEntryColumns =
    "e.id, e.recording, e.game, e.initials, e.level, e.deflectors, e.rating, e.cruisers,"
    " e.years, e.stardate, e.day, r.seed, r.program, r.received"
    " FROM entries e JOIN recordings r ON r.id = e.recording ";

// How the games entered now have their keys made (see migration 4): from what was played.
inline constexpr const char* kKeyVersion = "2";

}  // namespace hall::sql
