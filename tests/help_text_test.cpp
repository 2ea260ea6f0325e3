// What the instructions in ZELMO.HLP tell a newcomer, held against the game: each claim is
// quoted from the shown text and played on a small quadrant. A claim that goes out of the text
// or stops being true fails here.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "combat/phasers.h"
#include "combat/targeting.h"
#include "recovery/trap.h"
#include "ship/navigation.h"
#include "tests/quadrant_fixture.h"

namespace {

using testing_support::Quadrant;

// The lines of the help text as the pager shows them, run together with single blanks.
std::string shownText() {
  std::ifstream in(ZELMO_HELP_FILE);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '.') continue;
    for (char c : line + " ") {
      if (c == ' ' && (text.empty() || text.back() == ' ')) continue;
      text += c;
    }
  }
  return text;
}

bool shows(const Quadrant& q, const std::string& text) {
  for (int r = 1; r <= 24; ++r) {
    if (q.row(r).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(HelpText, ItsClaimsHoldInTheGame) {
  struct Claim {
    const char* quote;
    std::function<void()> check;
  } claims[] = {
      {"On courses 1, 3, 5 and 7 warp 1 carries the ship 8 sectors, the width of a quadrant.",
       [] {
         // From the first column straight across into the next quadrant; no storm, then the
         // sector of arrival.
         Quadrant q;
         q.ship(4, 1);
         q.term.type("1\r1\r");
         q.rolls({0.5f, 0.5f, 0.5f});
         recovery::call(q.g, ship::navigate);
         EXPECT_EQ(q.g.s.leftQuadrant, -1.0f);
         EXPECT_EQ(q.g.s.quadCol, 5.0f);
       }},
      {"On a diagonal each step moves about 0.7 of a sector in rows and in columns: warp 1 "
       "covers about 5.7 rows and columns and does not reach the opposite corner.",
       [] {
         Quadrant q;
         // From the top left corner down to the right: it stops a row and a column short.
         q.ship(1, 1);
         q.term.type("8\r1\r");
         q.rolls({0.5f});
         recovery::call(q.g, ship::navigate);
         EXPECT_EQ(q.g.s.leftQuadrant, 0.0f);
         EXPECT_EQ(q.g.s.shipRow, 7.0f);
         EXPECT_EQ(q.g.s.shipCol, 7.0f);
       }},
      {"A move costs 2 units of energy a step and one year.",
       [] {
         Quadrant q;
         q.term.type("7\r0.25\r");
         q.rolls({0.5f});
         recovery::call(q.g, ship::navigate);
         EXPECT_EQ(q.g.s.energy, 3000.0f - 4);
         EXPECT_EQ(q.g.s.stardate, 2001.0f);
       }},
      {"A course or a warp factor that is not a number is asked for again (\"Redo from start\")",
       [] {
         Quadrant q;
         q.term.type("north\r0\r");
         recovery::call(q.g, ship::navigate);
         EXPECT_TRUE(shows(q, "Redo from start"));
       }},
      {"Any answer is taken as the number it begins with: one that begins with no positive "
       "number (0, nothing, or a word) fires nothing, and the bridge waits for your next order.",
       [] {
         for (const char* answer : {"0\r", "\r", "north\r"}) {
           Quadrant q;
           q.cruiser(4, 5);
           q.term.type(answer);
           recovery::call(q.g, combat::firePhasers);
           EXPECT_FALSE(shows(q, "Redo from start")) << answer;
           EXPECT_EQ(q.g.s.energy, 3000.0f) << answer;
           EXPECT_EQ(q.g.s.turnDone, 0.0f) << answer;
         }
       }},
      {"100 units always destroy a cruiser next to you in line, and never one two sectors away.",
       [] {
         Quadrant q;
         q.cruiser(4, 5);
         q.cruiser(4, 2);
         q.term.type("100\r");
         q.rolls({0, 0.99999994f, 0.5f});  // the weakest hit, the strongest, the answer
         recovery::call(q.g, combat::firePhasers);
         EXPECT_EQ(q.g.s.sector[4][5], model::kEmpty);
         EXPECT_EQ(q.g.s.sector[4][2], model::kCruiser);
       }},
      {"The computer costs 200 units of energy, spent even when you then cancel; with 200 "
       "units or less it refuses and costs nothing.",
       [] {
         for (float energy : {3000.0f, 200.0f}) {
           Quadrant q;
           q.g.s.energy = energy;
           q.term.type("0");
           recovery::call(q.g, combat::computerTarget);
           EXPECT_EQ(q.g.s.energy, energy > 200 ? energy - 200 : energy);
           EXPECT_EQ(q.g.s.found, 0.0f);
         }
       }},
  };
  const std::string text = shownText();
  for (const Claim& c : claims) {
    SCOPED_TRACE(c.quote);
    EXPECT_NE(text.find(c.quote), std::string::npos) << "not in the instructions";
    c.check();
  }
}

}  // namespace
