// The course prompt and the course geometry.
#include "course/course.h"

#include "console/console.h"
#include "model/bridge_layout.h"

namespace course {

namespace {

// The angle unit is the game's own six-place constant, not pi/4 to full precision, so the
// straight courses 3, 5 and 7 carry components of a few ten-millionths; they never change a
// rounded sector.
constexpr float kEighthTurn = 0.785398f;

// The sine and the cosine of the angle of a course (0 up to 2 pi), in double precision, are
// computed here rather than by the maths library: the program then loads no maths library at
// all, and the terminal and the browser take the same steps by construction. The angle is
// reduced to within an eighth of a turn of a multiple of pi/2 by pi/2 in parts (the first two of
// 33 bits, so that each product with the quarter is exact), and the two polynomials are the
// classic minimax ones of that interval. Every course's step, rounded to single precision, is
// the one the system's maths library gives (the tests compare all of them).
struct SineCosine {
  double sine;
  double cosine;
};

// sin(x + tail) for |x| <= pi/4, tail a correction below x's last bit.
double sineNear(double x, double tail) {
  constexpr double s1 = -1.66666666666666324348e-01, s2 = 8.33333333332248946124e-03,
                   s3 = -1.98412698298579493134e-04, s4 = 2.75573137070700676789e-06,
                   s5 = -2.50507602534068634195e-08, s6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double w = z * z;
  const double r = s2 + z * (s3 + z * s4) + z * w * (s5 + z * s6);
  const double v = z * x;
  return x - ((z * (0.5 * tail - v * r) - tail) - v * s1);
}

// cos(x + tail) for |x| <= pi/4.
double cosineNear(double x, double tail) {
  constexpr double c1 = 4.16666666666666019037e-02, c2 = -1.38888888888741095749e-03,
                   c3 = 2.48015872894767294178e-05, c4 = -2.75573143513906633035e-07,
                   c5 = 2.08757232129817482790e-09, c6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double w = z * z;
  const double r = z * (c1 + z * (c2 + z * c3)) + w * w * (c4 + z * (c5 + z * c6));
  const double half = 0.5 * z;
  const double one = 1.0 - half;
  return one + (((1.0 - one) - half) + (z * r - x * tail));
}

SineCosine turn(double a) {
  // pi/2 = head + middle + rest.
  constexpr double head = 0x1.921fb544p+0, middle = 0x1.0b4611a6p-34,
                   rest = 0x1.3198a2e037073p-69;
  constexpr double quartersPerRadian = 0x1.45f306dc9c883p-1;  // 2 / pi
  const int quarter = static_cast<int>(a * quartersPerRadian + 0.5);
  const double q = quarter;
  // a - quarter * pi/2 as x + tail: the first difference is exact (a and q * head lie within a
  // factor of two of each other), the next carries its rounding error on.
  const double t = a - q * head;
  const double m = q * middle;
  const double u = t - m;
  const double uTail = q * rest - ((t - u) - m);
  const double x = u - uTail;
  const double tail = (u - x) - uTail;
  const double s = sineNear(x, tail);
  const double c = cosineNear(x, tail);
  switch (quarter & 3) {
    case 0: return {s, c};
    case 1: return {c, -s};
    case 2: return {-s, -c};
    default: return {-c, s};
  }
}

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
  // The angle in double; only the step is rounded.
  const double a = double(s.course) * double(kEighthTurn) - double(kEighthTurn);
  const SineCosine sc = turn(a);
  s.stepCol = static_cast<float>(sc.cosine);
  s.stepRow = static_cast<float>(-sc.sine);
}

}  // namespace course
