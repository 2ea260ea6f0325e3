// The yardstick: the least an ncurses program does to show a screen.
//
// Without arguments, for the real program's start-up: one full 80 x 25 screen in colour. It
// fills every cell with a letter in one of seven colour pairs, a row each, puts a title on the
// first row, shows it all at once, and waits for a key (Ctrl-C ends it), so that its memory
// can be read at the frame as the game's is.
//
// With a file of two screens (bench_baseline SCREENS), for the commands typed ahead over a slow
// line: it shows the first screen, waits for a key, shows the second, the one that the game's
// commands left, and waits for a key before it ends. What curses sends for the second is its
// own least change from the first. The file holds one cell a line, row by row, 80 x 25 of the
// first screen and then of the second: the character's code point in hexadecimal, the
// foreground and background as the terminal numbers them (-1 its own), and 0 or 1 for bold,
// blink and reverse. A first line "cursor SHOWN ROW COL" (0-based) says where the cursor
// stands on the second screen, and whether it is shown; it is hidden on the first.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cwchar>

namespace {

constexpr int kRows = 25;
constexpr int kCols = 80;

int fullScreen() {
  initscr();
  start_color();
  const short backgrounds[] = {COLOR_BLUE,    COLOR_RED,    COLOR_GREEN, COLOR_CYAN,
                               COLOR_MAGENTA, COLOR_YELLOW, COLOR_BLACK};
  for (short pair = 1; pair <= 7; ++pair) init_pair(pair, COLOR_WHITE, backgrounds[pair - 1]);
  for (int row = 0; row < kRows; ++row) {
    attrset(COLOR_PAIR(1 + row % 7) | (row % 2 == 0 ? A_BOLD : A_NORMAL));
    for (int col = 0; col < kCols; ++col) {
      mvaddch(row, col, static_cast<chtype>('A' + (row + col) % 26));
    }
  }
  attrset(COLOR_PAIR(1) | A_BOLD);
  mvaddstr(0, 0, " Baseline: one full 80 x 25 screen in colour ");
  refresh();
  getch();
  endwin();
  return 0;
}

// A colour pair for every pair of colours met, -1 (the terminal's own) to 15 each.
struct Pairs {
  short number[17][17] = {};
  short count = 0;
  short of(int fg, int bg) {
    short& pair = number[fg + 1][bg + 1];
    if (pair == 0) {
      pair = ++count;
      init_pair(pair, static_cast<short>(fg), static_cast<short>(bg));
    }
    return pair;
  }
};

// Reads one screen of the file into stdscr. Plain C input, so that the yardstick carries no
// more of a runtime than the full screen above.
bool paintScreen(std::FILE* in, Pairs& pairs) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kCols; ++col) {
      unsigned long glyph = 0;
      int fg = 0, bg = 0, bold = 0, blink = 0, reverse = 0;
      if (std::fscanf(in, "%lx %d %d %d %d %d", &glyph, &fg, &bg, &bold, &blink, &reverse) != 6 ||
          fg < -1 || fg > 15 || bg < -1 || bg > 15) {
        return false;
      }
      const attr_t attrs =
          (bold ? A_BOLD : 0) | (blink ? A_BLINK : 0) | (reverse ? A_REVERSE : 0);
      const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
      cchar_t cell;
      setcchar(&cell, text, attrs, pairs.of(fg, bg), nullptr);
      // The last cell of the last row too: curses knows how to write it without scrolling.
      mvadd_wch(row, col, &cell);
    }
  }
  return true;
}

int twoScreens(const char* path) {
  std::FILE* in = std::fopen(path, "r");
  int shown = 0, cursorRow = 0, cursorCol = 0;
  if (in == nullptr || std::fscanf(in, "cursor %d %d %d", &shown, &cursorRow, &cursorCol) != 3) {
    std::fprintf(stderr, "bench_baseline: %s holds no screens\n", path);
    return 1;
  }
  initscr();
  raw();
  noecho();
  start_color();
  use_default_colors();
  curs_set(0);
  leaveok(stdscr, TRUE);  // a hidden cursor may stay wherever the last cell left it
  Pairs pairs;
  if (!paintScreen(in, pairs)) {
    endwin();
    std::fprintf(stderr, "bench_baseline: %s is cut short\n", path);
    return 1;
  }
  refresh();
  getch();
  if (!paintScreen(in, pairs)) {
    endwin();
    std::fprintf(stderr, "bench_baseline: %s is cut short\n", path);
    return 1;
  }
  if (shown != 0) {
    leaveok(stdscr, FALSE);
    move(cursorRow, cursorCol);
    curs_set(1);
  }
  refresh();
  getch();
  endwin();
  std::fclose(in);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  return argc > 1 ? twoScreens(argv[1]) : fullScreen();
}
