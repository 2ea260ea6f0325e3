// Stand-in until this part of the game is built.
#include "scores/score_file.h"

namespace scores {

void loadScoreTable(Game&) {}
void saveScoreTable(Game&) {}
void showTopTen(Game&) {}

}  // namespace scores
