// A bridge in the middle of a game, for the tests of moves and combat: the scripted terminal,
// a generator that gives exactly the draws a test plans (and fails the test on an unplanned
// one), and a quadrant filled by hand with the ship, cruisers, bases and stars.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "console/console.h"
#include "terminals/scripted_terminal.h"
#include "model/game.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random.h"
#include "tests/fixture.h"

namespace testing_support {

struct Quadrant {
  // The ship in sector (4, 4) of quadrant (4, 4) of an 8 x 8 galaxy, full energy without
  // screens, no other object; the screen cleared in the normal colours.
  Quadrant() {
    model::GameState& s = g.s;
    model::fillStartUpTables(s);
    s.galaxySize = 8;
    s.quadRow = s.quadCol = 4;
    s.energy = s.fullEnergy = 3000;
    s.torpedoes = 10;
    s.startDate = s.stardate = 2000;
    s.timeLimit = 40;
    s.enemyStartEnergy = 200;
    s.condition = " RED  ";
    s.shipRow = s.shipCol = 4;
    s.sector[4][4] = model::kShip;
    con.colorNormal();
    con.clearScreen();
  }

  void ship(float row, float col) {
    g.s.sector[g.s.shipRow][g.s.shipCol] = model::kEmpty;
    g.s.shipRow = row;
    g.s.shipCol = col;
    g.s.sector[row][col] = model::kShip;
  }
  // A cruiser in the next slot, counted in the quadrant and the galaxy.
  void cruiser(float row, float col, float energy = 200) {
    g.s.enemies[++slots] = {row, col, energy};
    g.s.sector[row][col] = model::kCruiser;
    g.s.enemiesHere += 1;
    g.s.enemiesTotal += 1;
    code();
  }
  void base(float row, float col) {
    g.s.sector[row][col] = model::kBase;
    g.s.basesHere += 1;
    code();
  }
  void star(float row, float col) {
    g.s.sector[row][col] = model::kStar;
    g.s.starsHere += 1;
    code();
  }
  // The current quadrant's code from its counts.
  void code() {
    g.s.galaxy[g.s.quadRow][g.s.quadCol] =
        100 * g.s.enemiesHere + 10 * g.s.basesHere + g.s.starsHere;
  }
  void screens() {
    g.s.shieldsMode = "Y";
    g.s.energy = g.s.fullEnergy = 2000;
    g.s.screenEnergy.fill(250);
  }
  void rolls(std::initializer_list<float> values) {
    for (float v : values) random.push(v);
  }

  std::string row(int r) const { return con.screen().rowText(r); }
  std::string text(int r, int column, int length) const {
    return testing_support::text(con.screen(), r, column, length);
  }
  const console::Cell& cell(int r, int column) const { return con.screen().at(r, column); }
  // The row from a column on, without the trailing blanks.
  std::string from(int r, int column) const { return lineFrom(con.screen(), r, column); }

  int slots = 0;  // slots filled by cruiser()
  TempDir dir;
  terminals::ScriptedTerminal term;
  platform::ScriptedRandom random;
  platform::FixedClock clock;
  platform::DiskFiles files{dir.path()};
  console::Console con{term};
  model::Game g{con, random, clock, files};
};

}  // namespace testing_support
