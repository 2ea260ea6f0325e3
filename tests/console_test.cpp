// The console's printing rules, the control codes and the line editor.
#include "console/console.h"

#include <gtest/gtest.h>

#include "terminals/scripted_terminal.h"
#include "failure/failure.h"
#include "tests/fixture.h"

namespace {

using console::Console;
using terminals::ScriptedTerminal;
using console::Special;
using testing_support::kAlert;
using testing_support::kDanger;
using testing_support::kNormal;

// Googletest builds a new fixture for each test, so no cursor, colour or key script carries over
// from one to the next. The terminal is declared before the console because members are
// initialised in declaration order and the console is built on it.
struct ConsoleTest : ::testing::Test {
  ScriptedTerminal term;
  Console con{term};
  std::string row(int r) const { return con.screen().rowText(r); }
  std::string text(int r, int c, int n) const {
    return testing_support::text(con.screen(), r, c, n);
  }
  void SetUp() override {
    // The colours are set before the clear because cleared cells take the current colours.
    con.colorNormal();
    con.clearScreen();
  }
};

// Column 81 stands for a full row whose wrap is still to come. The 80 letters leave the cursor at
// 24,81 with nothing scrolled; only the "b" takes the wrap, which on row 24 scrolls the full row
// up to 23 and puts the "b" at 24,1.
TEST_F(ConsoleTest, WritingIntoColumn80DefersTheWrapUntilTheNextCharacter) {
  const std::string full(80, 'a');
  con.moveTo(24, 1);
  con.putText(full);
  EXPECT_EQ(row(24), full);
  EXPECT_EQ(con.row(), 24);
  EXPECT_EQ(con.column(), 81);
  con.putText("b");
  EXPECT_EQ(row(23), full);
  EXPECT_EQ(text(24, 1, 2), "b ");
  EXPECT_EQ(con.column(), 2);
}

// The newline of putLine uses up the waiting wrap instead of adding to it: from row 10 the cursor
// ends on row 11, not 12.
TEST_F(ConsoleTest, ALineOfEightyCharactersLeavesNoEmptyRow) {
  con.moveTo(10, 1);
  con.putLine(std::string(80, 'x'));
  EXPECT_EQ(con.row(), 11);
  EXPECT_EQ(con.column(), 1);
}

TEST_F(ConsoleTest, AnItemThatDoesNotFitStartsOnTheNextRow) {
  // From column 70 there are 80 - 70 + 1 = 11 cells left. An item one character longer moves to
  // the next row whole, and the cells it skipped stay blank.
  con.moveTo(5, 70);
  con.putText("123456789AB");  // 11 cells left: fits
  EXPECT_EQ(text(5, 70, 11), "123456789AB");
  con.moveTo(7, 70);
  con.putText("123456789ABC");  // 12 characters: moves on
  EXPECT_EQ(text(7, 70, 11), std::string(11, ' '));
  EXPECT_EQ(text(8, 1, 12), "123456789ABC");

  con.moveTo(12, 79);
  // The trailing blank of a number counts in the fit. The visible " 5" alone would have fitted
  // into columns 79 and 80.
  con.putNumber(5);  // " 5 " needs three cells, two are left
  EXPECT_EQ(text(12, 79, 2), "  ");
  EXPECT_EQ(text(13, 1, 3), " 5 ");
}

TEST_F(ConsoleTest, AnItemLongerThanARowWrapsFromColumnOne) {
  con.moveTo(3, 1);
  con.putText(std::string(85, 'q'));
  EXPECT_EQ(row(3), std::string(80, 'q'));
  EXPECT_EQ(text(4, 1, 6), "qqqqq ");
}

// A field is written cell by cell from the cursor, unlike a text item, so "123" at column 79 is
// split into "12" and a "3" on row 10. A number too wide for its picture is printed in full behind
// a percent sign: "-10" needs three places and "##" has two.
TEST_F(ConsoleTest, FieldsNeverMoveToANewRow) {
  con.moveTo(9, 66);
  con.putField("##", -10);
  EXPECT_EQ(text(9, 66, 4), "%-10");
  con.moveTo(9, 79);
  con.putField("###", 123);
  EXPECT_EQ(text(9, 79, 2), "12");
  EXPECT_EQ(text(10, 1, 1), "3");
}

TEST_F(ConsoleTest, ClearingAndScrollingKeepRow25) {
  con.moveTo(25, 1);
  con.putText("status");
  con.setColor(7, 1, 1);
  con.clearScreen();
  EXPECT_EQ(text(25, 1, 6), "status");
  EXPECT_EQ(con.screen().at(12, 40).attr, kNormal);
  EXPECT_EQ(con.row(), 1);
  EXPECT_EQ(con.column(), 1);

  // This text is written before the colour change and sits on row 2, so its move to row 1 shows
  // the scroll, while the attribute of row 24 shows which colours fill the row that opens at the
  // bottom.
  con.moveTo(2, 1);
  con.putText("second");
  con.moveTo(24, 1);
  con.setColor(15, 1, 1);
  con.putLine("last");
  EXPECT_EQ(text(1, 1, 6), "second");
  EXPECT_EQ(text(23, 1, 4), "last");
  EXPECT_EQ(con.screen().at(24, 1).attr, kAlert);  // the new row takes the current colours
  EXPECT_EQ(text(25, 1, 6), "status");
}

TEST_F(ConsoleTest, ColoursTakeTheBlinkFlagFromTheForeground) {
  con.colorDanger();
  EXPECT_EQ(con.attribute(), kDanger);
  EXPECT_EQ(con.screen().border, 1);
  // The blink flag must not outlive the colours that set it: a plain foreground of 7 right after
  // the danger colours gives an attribute without it.
  con.setColor(7, 0, 0);
  EXPECT_EQ(con.attribute(), (console::Attr{7, 0, false}));
  EXPECT_EQ(con.screen().border, 0);
}

TEST_F(ConsoleTest, MoveToOutsideTheScreenIsFailureFiveAndLeavesTheCursor) {
  con.moveTo(7, 9);
  // Each pair breaks one bound by a single step: row 0, row 26, column 0, column 81. Column 81 is
  // refused here even though column() reports it after a full row. The position 7,9 set beforehand
  // must survive all four refusals.
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    try {
      con.moveTo(r, c);
      ADD_FAILURE() << r << "," << c;
    } catch (const failure::Failure& f) {
      EXPECT_EQ(f.number(), 5);
    }
  }
  EXPECT_EQ(con.row(), 7);
  EXPECT_EQ(con.column(), 9);
  con.moveTo(25, 80);  // row 25 is accepted
}

// Tab stops lie eight columns apart at 1, 9, 17 and so on, and a tab from column 80 ends in the
// waiting-wrap column 81. The cursor codes differ from written characters: a move right from
// column 80 goes to the next row at once, and the moves stop at rows 1 and 24 instead of
// scrolling.
TEST_F(ConsoleTest, ControlCodesAct) {
  struct Case {
    const char* name;
    int startRow, startCol;
    std::string text;
    int row, col;
  } cases[] = {
      {"tab to the next stop", 3, 2, "\t", 3, 9},
      {"tab from a stop moves a whole stop", 3, 9, "\t", 3, 17},
      {"tab from column 80", 3, 80, "\t", 3, 81},
      {"line feed", 3, 10, "\n", 4, 1},
      {"enter", 3, 10, "\r", 4, 1},
      {"home", 9, 10, "\x0b", 1, 1},
      {"right", 3, 10, "\x1c", 3, 11},
      {"right wraps", 3, 80, "\x1c", 4, 1},
      {"right stays on row 24", 24, 80, "\x1c", 24, 80},
      {"left", 3, 10, "\x1d", 3, 9},
      {"left wraps", 3, 1, "\x1d", 2, 80},
      {"left stays on row 1", 1, 1, "\x1d", 1, 1},
      {"up", 3, 10, "\x1e", 2, 10},
      {"up stops at row 1", 1, 10, "\x1e", 1, 10},
      {"down", 3, 10, "\x1f", 4, 10},
      {"down stops at row 24", 24, 10, "\x1f", 24, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con.moveTo(c.startRow, c.startCol);
    con.putText(c.text);
    EXPECT_EQ(con.row(), c.row);
    EXPECT_EQ(con.column(), c.col);
  }
}

// A text is written as its characters one by one would be: the runs between the characters
// that act on the screen wrap where a row ends, and an action after a full row finds the wrap
// still to come.
TEST_F(ConsoleTest, RunsAndActionsInOneTextActAsTheirCharacters) {
  // In the first two cases "y" fills column 80 of row 5 and "z" wraps to 6,1. The cursor code then
  // steps back onto the "z" and "w" replaces it, leaving the cursor at 6,2. The same text is run
  // twice because a case checks one row. A tab after a full row first takes the wrap, then runs
  // from column 1 to 9, so its "b" ends at column 10.
  const std::string full(80, 'a');
  const struct Case {
    const char* name;
    int startRow;
    std::string text;
    int endRow, endCol;
    int checkRow;
    std::string starts;  // the text that row checkRow starts with
  } cases[] = {
      {"a run wraps, a cursor move after it", 5, std::string(79, 'x') + "yz\x1dw", 6, 2, 6, "w "},
      {"the run before the wrap", 5, std::string(79, 'x') + "yz\x1dw", 6, 2, 5,
       std::string(79, 'x') + "y"},
      {"Enter after a full row", 7, full + "\rb", 8, 2, 8, "b "},
      {"Tab after a full row", 9, full + "\tb", 10, 10, 10, "        b "},
      {"a run over the end of row 24 scrolls", 24, full + "qr", 24, 3, 24, "qr "},
      {"the full row went up", 24, full + "qr", 24, 3, 23, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows written by one case would otherwise still be there when the next one checks its blanks.
    con.clearScreen();
    con.moveTo(c.startRow, 1);
    con.putText(c.text);
    EXPECT_EQ(con.row(), c.endRow);
    EXPECT_EQ(con.column(), c.endCol);
    EXPECT_EQ(text(c.checkRow, 1, static_cast<int>(c.starts.size())), c.starts);
  }
}

// What scrolling moved goes when the moved cells are cleared, unless it was written over since.
TEST_F(ConsoleTest, CellsWrittenOverAfterAScrollStayWhenTheScrolledOnesAreCleared) {
  con.moveTo(24, 1);
  con.putText("one two");
  con.forgetScrolled();
  con.putLine("");
  con.putLine("");  // row 24 scrolls up to row 23
  con.moveTo(23, 5);
  con.putText("TWO");
  con.moveTo(23, 12);
  // The glyph goes through a different call from the text before it; both kinds of writing must
  // protect their cells from the clearing below.
  con.putGlyphs("G");
  con.clearScrolled(23, 23);
  EXPECT_EQ(text(23, 1, 12), "    TWO    G");
  EXPECT_EQ(row(24), std::string(80, ' '));
}

TEST_F(ConsoleTest, BeepClearAndSymbols) {
  con.moveTo(4, 4);
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // escape. The beep takes up no cell, so the two letters end up side by side.
  con.putText("a\x07" "b");
  EXPECT_EQ(term.beeps(), 1);
  EXPECT_EQ(text(4, 4, 2), "ab");
  // These codes have no action and are drawn as symbols, one cell each. The lengths are given
  // explicitly because a zero character would end a C string.
  con.putText(std::string("\x1b\x08\x01", 3) + std::string(1, '\0'));
  EXPECT_EQ(text(4, 6, 4), std::string("\x1b\x08\x01", 3) + std::string(1, '\0'));
  con.moveTo(25, 1);
  con.putText("kept");
  con.moveTo(6, 6);
  // The form feed acts like clearScreen: rows 1 to 24 go blank, the cursor goes home and row 25
  // stays.
  con.putText("\x0c");
  EXPECT_EQ(row(4), std::string(80, ' '));
  EXPECT_EQ(text(25, 1, 4), "kept");
  EXPECT_EQ(con.row(), 1);
}

// A key without a code gives a string of one zero character, not an empty string. Once the script
// runs out, readKey throws instead of waiting, so a test that asks for too many keys fails rather
// than hangs.
TEST_F(ConsoleTest, ReadKeyGivesTheZeroCharacterForKeysWithoutACode) {
  term.press(Special::kOther).press(Special::kLeft).type("\x1bZ");
  EXPECT_EQ(con.readKey(), std::string(1, '\0'));
  EXPECT_EQ(con.readKey(), std::string(1, '\0'));
  EXPECT_EQ(con.readKey(), "\x1b");
  EXPECT_EQ(con.readKey(), "Z");
  EXPECT_THROW(con.readKey(), terminals::ScriptExhausted);
}

TEST_F(ConsoleTest, ReadNumberTypesTwoColumnsAfterThePrompt) {
  term.type(" 3 \r");
  term.onWait([&](const console::Screen& s) {
    // The answer is four keys long, so this matches the wait before the first key is taken. The
    // prompt fills columns 24 to 36 and "? " columns 37 and 38, which puts the cursor at 39. It is
    // shown while waiting although it was switched off, and hidden again afterwards.
    if (term.keysLeft() == 4) {
      EXPECT_EQ(s.cursorRow, 15);
      EXPECT_EQ(s.cursorCol, 39);
      EXPECT_TRUE(s.cursorShown());
    }
  });
  con.setCursorVisible(false);
  con.moveTo(15, 24);
  EXPECT_EQ(con.readNumber("Enter Course "), 3.0f);
  EXPECT_EQ(text(15, 24, 18), "Enter Course ?  3 ");
  EXPECT_EQ(con.row(), 16);
  EXPECT_FALSE(con.screen().cursorShown());
}

// Enter leaves row 15, a blank row 16 follows, the message stands on row 17 and the prompt is
// repeated at column 1 of row 18, not at its old column 24.
TEST_F(ConsoleTest, ReadNumberAsksAgainAfterRedoFromStart) {
  term.type("3x\r\r");
  con.moveTo(15, 24);
  EXPECT_EQ(con.readNumber("Enter Course "), 0.0f);  // the empty answer is 0
  EXPECT_EQ(text(15, 24, 17), "Enter Course ? 3x");
  EXPECT_EQ(row(16), std::string(80, ' '));
  EXPECT_EQ(text(17, 1, 16), "Redo from start ");
  EXPECT_EQ(text(18, 1, 15), "Enter Course ? ");
}

TEST_F(ConsoleTest, ReadNumberRefusals) {
  struct Case {
    const char* answer;
    const char* row17;
    const char* row18;
  } cases[] = {
      {"1000000000000000000000000000000000000000", "Overflow", "Redo from start"},
      {"1,2", "Redo from start", "Warp ? "},
      {"x", "Redo from start", "Warp ? "},
  };
  // An overflow takes a row more than the other refusals: its own message stands on row 17 and
  // pushes "Redo from start" to row 18, where the other cases already repeat the prompt. The 7 is
  // typed ahead and is read only after the refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    con.clearScreen();
    term.type(c.answer).type("\r").type("7\r");
    con.moveTo(15, 24);
    EXPECT_EQ(con.readNumber("Warp "), 7.0f);
    EXPECT_EQ(text(17, 1, static_cast<int>(strlen(c.row17))), c.row17);
    EXPECT_EQ(text(18, 1, static_cast<int>(strlen(c.row18))), c.row18);
  }
}

// Blanks around an item are dropped and a comma splits the answer, which is refused because one
// item is asked for. Quotes protect a comma, and the closing quote may be missing, but text after
// it is refused.
TEST_F(ConsoleTest, ReadTextItems) {
  struct Case {
    const char* typed;
    const char* item;
    bool refused;
  } cases[] = {
      {"AB", "AB", false},
      {"  ABC  ", "ABC", false},
      {"A,B", "", true},
      {"\"A,B\"", "A,B", false},
      {"\"A,B\" x", "", true},
      {"\"open", "open", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    con.clearScreen();
    con.moveTo(10, 1);
    term.type(c.typed).type("\r");
    // The second answer is queued only when it will be read; otherwise its keys would be left over
    // for the next case.
    if (c.refused) term.type("ok\r");
    const std::string got = con.readText("     Please give your initials ");
    EXPECT_EQ(got, c.refused ? "ok" : c.item);
    EXPECT_EQ(text(12, 1, 15) == "Redo from start", c.refused);
  }
}

// This call returns the line as typed, with neither trimming nor splitting, and adds no question
// mark: 11 characters of prompt and 9 of answer make the 20 cells checked.
TEST_F(ConsoleTest, ReadLineTextKeepsBlanksAndCommas) {
  term.type("  12, 3  \r");
  con.moveTo(15, 32);
  EXPECT_EQ(con.readLineText("units fire "), "  12, 3  ");
  EXPECT_EQ(text(15, 32, 20), "units fire   12, 3  ");
}

TEST_F(ConsoleTest, TheEditorEditsItsLine) {
  using console::Key;
  // Type "abcd", back over the d, go home, insert "X" before a, delete the a, end, type "e".
  term.type("abcd\x08");
  term.press(Special::kHome).press(Special::kInsert).type("X").press(Special::kDelete);
  // After Delete the line is "Xbc" with the cursor on the "b" and insert still on, so without End
  // the "e" would land before the "b".
  term.press(Special::kEnd).type("e").type("\r");
  con.moveTo(15, 1);
  EXPECT_EQ(con.readLineText(""), "Xbce");
  EXPECT_EQ(text(15, 1, 6), "Xbce  ");
}

// Two steps left from the end of "abc" reach the "b", which "X" replaces. With insert on, "Y" goes
// in before the "c", giving "aXYc". The next arrow moves onto the "Y" and turns insert off, so "Z"
// replaces it; with insert still on the line would be "aXZYc".
TEST_F(ConsoleTest, TheEditorOverwritesUnlessInsertIsOnAndArrowsTurnInsertOff) {
  term.type("abc").press(Special::kLeft).press(Special::kLeft).type("X");
  term.press(Special::kInsert).type("Y").press(Special::kLeft).type("Z\r");
  EXPECT_EQ(con.readLineText(""), "aXZc");
}

TEST_F(ConsoleTest, TheEditorRefusesTheTwoHundredFiftySixthCharacter) {
  // The last "k" is refused with a beep and the line stays open for Enter. The 255 characters kept
  // fill three rows of 80 and 15 cells of a fourth.
  term.type(std::string(256, 'k')).type("\r");
  con.moveTo(22, 1);
  EXPECT_EQ(con.readLineText("").size(), 255u);
  EXPECT_EQ(term.beeps(), 1);
  // Four rows from row 22 pass row 24: the line scrolled up whole, then the final newline
  // scrolled once more.
  EXPECT_EQ(row(20), std::string(80, 'k'));
  EXPECT_EQ(row(22), std::string(80, 'k'));
  EXPECT_EQ(text(23, 1, 16), std::string(15, 'k') + " ");
}

// The "d" wraps past 24,80 and scrolls the start of the line from row 24 to 23. Home must follow
// it there, or "Z" would miss the "a". Enter is then pressed on row 23, so nothing scrolls again
// and the "d" stays on row 24.
TEST_F(ConsoleTest, TheEditorAtTheEndOfTheScreenScrollsAndKeepsEditing) {
  con.moveTo(24, 78);
  term.type("abcd").press(Special::kHome).type("Z\r");
  EXPECT_EQ(con.readLineText(""), "Zbcd");
  EXPECT_EQ(text(23, 78, 3), "Zbc");
  EXPECT_EQ(text(24, 1, 1), "d");
}

// A scroll region keeps the rows above its top in place: a refused answer and a wrapping line
// scroll under them, the editor keeps its line, and the whole area scrolls again afterwards.
TEST_F(ConsoleTest, AScrollRegionKeepsTheRowsAboveItsTop) {
  for (int r = 1; r <= 15; ++r) {
    con.moveTo(r, 1);
    con.putText("row " + std::to_string(r));
  }
  {
    // The block bounds the life of the region: when it closes, the scroll top goes back to 1,
    // which the checks after it rely on.
    const console::ScrollRegion region(con, 16);
    EXPECT_EQ(con.scrollTop(), 16);
    con.moveTo(22, 1);
    // The second answer wraps at row 24; Home goes back to its start, a row up.
    term.type("x\r").type(std::string(100, ' ')).press(Special::kHome).type("5\r");
    EXPECT_EQ(con.readNumber("N"), 5.0f);
  }
  for (int r = 1; r <= 15; ++r) {
    EXPECT_EQ(testing_support::line(con.screen(), r), "row " + std::to_string(r));
  }
  // The first answer moved up twice, from row 22 to 20: once when the message ended on row 24 and
  // once when the 100 blanks wrapped. The "5" replaced the first blank, and the remaining blanks
  // do not spoil the number.
  EXPECT_EQ(text(20, 1, 5), "N? x ");
  EXPECT_EQ(text(22, 1, 16), "Redo from start ");
  EXPECT_EQ(text(23, 1, 5), "N? 5 ");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(con.scrollTop(), 1);
  con.moveTo(24, 1);
  con.putLine("last");
  EXPECT_EQ(text(1, 1, 6), "row 2 ");
  // Row 25 never scrolls, so it cannot be the top of a scroll region.
  EXPECT_THROW(con.setScrollTop(25), failure::Failure);
}

}  // namespace
