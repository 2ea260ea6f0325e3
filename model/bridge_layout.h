// The places of the bridge screen: the frame's labels and the gaps they leave for the figures of
// the panels, the message line and the prompt rows of the commands, and the cell of each sector
// on the short range scan. Every routine that writes into the bridge puts the cursor at one of
// these names, so where anything goes on the bridge is answered here.
//
// The header lives in model/ rather than bridge/ because the commands that write into the bridge
// (course/, combat/, ship/) sit below bridge/ in the layers and may not include its headers;
// model/ is the lowest folder that all of them, bridge/ and scores/ build on, and the places
// need nothing from it but the screen's place type below it in console/.
#pragma once

#include "console/screen.h"

namespace model::layout {

using console::Place;

// The title line: the title in the alert colours with the level right after it, then the
// deadline ("####").
inline constexpr Place kTitle{1, 5};
inline constexpr Place kDeadlineLabel{1, 50};
inline constexpr Place kDeadline{1, 65};

// The message line: refused commands, device messages and the events of a move or a shot. It
// holds one message at a time; the command input wipes it before each command.
inline constexpr Place kMessage{2, 6};

// The status figures, each in the gap its label leaves (the field patterns are their widths).
inline constexpr Place kCruisersLeft{3, 15};  // "###" in "There are     Gorvaths left"
inline constexpr Place kTorpedoes{3, 48};     // "###" after "Torpedoes:"
inline constexpr Place kEnergy{4, 46};        // "#####" after "Energy:"
inline constexpr Place kStardate{5, 11};      // "####" after "Date:"
inline constexpr Place kCondition{5, 29};     // the condition text after "Condition:"
inline constexpr Place kQuadrantRow{5, 48};   // "#" on either side of the dash of "Quadrant:   -"
inline constexpr Place kQuadrantCol{5, 52};
inline constexpr Place kSectorRow{6, 48};     // the same in "Position:   -"
inline constexpr Place kSectorCol{6, 52};
inline constexpr Place kPreviousRow{7, 48};   // the sector before the last move, in "(  -  )"
inline constexpr Place kPreviousCol{7, 52};

// The cell of sector (row, column) of the short range scan: rows 6 to 13, columns 6 to 20 with
// a blank column between two sectors.
constexpr Place sectorCell(int row, int column) { return {row + 5, 2 * column + 4}; }

// The code of quadrant c (1 to 3, left to right) in row k (1 to 3, top to bottom) of the long
// range scan: "###" between the colons of rows 9 to 11, at columns 39, 43 and 47.
constexpr Place scanCell(int k, int c) { return {k + 8, 4 * c + 35}; }

// The deflector screens 1 to 4 (screens mode only): the label "Scrn#k" and its energy ("####").
constexpr Place screenLabel(int k) { return {k + 4, 57}; }
constexpr Place screenFigure(int k) { return {k + 4, 64}; }

// Devices 1 to 6: the name and the state ("##") beside it. The seventh, the damage report
// itself, has no line of its own.
constexpr Place deviceLabel(int k) { return {k + 8, 53}; }
constexpr Place deviceState(int k) { return {k + 8, 66}; }

// The command input: the label, then the key prompt "*" that the key read replaces.
inline constexpr Place kCommandLabel{15, 9};
inline constexpr Place kCommandKey{15, 17};

// The two prompt rows below the grid: the questions of the commands and their answers, and the
// results of a shot or a move. A prompt field runs from column 24 to column 52, next to the
// device panel; the blank in front of it, at column 23, is written before a numeric question.
inline constexpr Place kPrompt{15, 24};
inline constexpr Place kSecondPrompt{16, 24};
inline constexpr int kPromptWidth = 29;

// The lower message place, below the command input: the cruisers' attack banner and the
// refusal of a command key.
inline constexpr Place kLowerMessage{16, 6};

// The word that the sitting stopped, or started again, being recorded: below the prompts, where
// the keeper's word on the message line leaves it standing.
inline constexpr Place kRecordingMessage{18, 6};

// Before each command the command input wipes the message line and rows 16 to 18 (where the
// line editor's "Redo from start" lands) from column 1 up to the device panel, and the prompt
// field of row 15; the echoed key stays.
inline constexpr int kMessageWidth = 52;
// The message line itself is wiped up to the course rose: the keeper's word that the game is
// not being kept runs past the device panel's column.
inline constexpr int kMessageLineWidth = 60;
inline constexpr int kLastMessageRow = 18;

// The fixed labels of the frame, in the order they are drawn: the status figures' labels, the
// course compass around its star at (3, 62), the command menu and the grid of the long range
// scan.
struct Label {
  Place place;
  const char* text;
};
inline constexpr Label kFrameLabels[] = {
    {{3, 5}, "There are     Gorvaths left"},
    {{2, 61}, "432"},
    {{3, 60}, "5 * 1"},
    {{4, 61}, "678"},
    {{3, 38}, "Torpedoes:"},
    {{4, 38}, "Energy:"},
    {{5, 6}, "Date:"},
    {{5, 18}, "Condition:"},
    {{5, 38}, "Quadrant:   -"},
    {{6, 38}, "Position:   -"},
    {{7, 24}, "0 = Course"},
    {{7, 47}, "(  -  )"},
    {{8, 24}, "1 = Distruct"},
    {{9, 24}, "2 = L.R. Sen"},
    {{10, 24}, "3 = Phasers"},
    {{11, 24}, "4 = Photons"},
    {{12, 24}, "5 = C.P. Fire"},
    {{9, 38}, ":   :   :   :"},
    {{10, 38}, ":   :   :   :"},
    {{11, 38}, ":   :   :   :"},
};

}  // namespace model::layout
