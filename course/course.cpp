// The course prompt and the course geometry.
#include "course/course.h"

#include <cmath>

#include "console/console.h"
#include "model/bridge_layout.h"

namespace course {

namespace {

// The angle unit is the game's own six-place constant, not pi/4 to full precision, so the
// straight courses 3, 5 and 7 carry components of a few ten-millionths; they never change a
// rounded sector.
constexpr float kEighthTurn = 0.785398f;

}  // namespace

float promptNumber(Game& g, console::Place field, std::string_view prompt) {
  g.con.moveTo(field);
  g.con.putText(console::spaces(model::layout::kPromptWidth));
  g.con.moveTo(field.row, field.column - 1);
  g.con.putText(" ");
  return g.con.readNumber(prompt);
}

bool askCourse(Game& g, std::string_view prompt) {
  model::GameState& s = g.s;
  for (;;) {
    s.course = 0;
    s.course = promptNumber(g, model::layout::kPrompt, prompt);
    if (s.course == 0) return false;
    if (s.course >= 1 && s.course < 9) return true;
  }
}

void courseToStep(Game& g) {
  model::GameState& s = g.s;
  // The angle in double, as the cosine and the sine take it; only the step is rounded.
  const double a = double(s.course) * double(kEighthTurn) - double(kEighthTurn);
  s.stepCol = static_cast<float>(std::cos(a));
  s.stepRow = static_cast<float>(-std::sin(a));
}

}  // namespace course
