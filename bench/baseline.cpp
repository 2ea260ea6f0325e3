// The yardstick for the real program's start-up: the least an ncurses program does to show
// one full 80 x 25 screen in colour. It fills every cell with a letter in one of seven colour
// pairs, a row each, puts a title on the first row, shows it all at once and exits.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  start_color();
  const short backgrounds[] = {COLOR_BLUE,    COLOR_RED,    COLOR_GREEN, COLOR_CYAN,
                               COLOR_MAGENTA, COLOR_YELLOW, COLOR_BLACK};
  for (short pair = 1; pair <= 7; ++pair) init_pair(pair, COLOR_WHITE, backgrounds[pair - 1]);
  for (int row = 0; row < 25; ++row) {
    attrset(COLOR_PAIR(1 + row % 7) | (row % 2 == 0 ? A_BOLD : A_NORMAL));
    for (int col = 0; col < 80; ++col) {
      mvaddch(row, col, static_cast<chtype>('A' + (row + col) % 26));
    }
  }
  attrset(COLOR_PAIR(1) | A_BOLD);
  mvaddstr(0, 0, " Baseline: one full 80 x 25 screen in colour ");
  refresh();
  endwin();
  return 0;
}
