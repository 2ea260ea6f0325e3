// The bridge stays whole through every input of a turn: refused keys at the command prompt
// (Ctrl+L among them), refused answers to the prompts of the commands, and the commands
// themselves. At every command prompt the frame and the figures are exactly what a fresh draw
// of the game as it stands shows; while a command's prompts wait, the rows above them do not
// move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/condition.h"
#include "bridge/orders.h"
#include "bridge/panels.h"
#include "terminals/scripted_terminal.h"
#include "recovery/trap.h"
#include "ship/long_range_scan.h"
#include "tests/quadrant_fixture.h"

namespace {

using console::Screen;
using testing_support::Quadrant;
using testing_support::TestGame;

std::string times(int n, const std::string& keys) {
  std::string all;
  for (int k = 0; k < n; ++k) all += keys;
  return all;
}

// The ship in (4, 4) with a cruiser three sectors to its right and a star, a few codes around
// for the long range scan, and the bridge drawn as the first turn shows it.
struct Turn {
  explicit Turn(bool screens, bool scan) : scanned(scan) {
    model::GameState& s = q.g.s;
    if (screens) q.screens();
    q.cruiser(4, 7);
    q.star(2, 2);
    s.enemiesTotal = 87;
    s.galaxy[3][3] = 512;
    s.galaxy[3][5] = 607;
    s.galaxy[5][4] = 915;
    draw(q.g, scanned);
  }

  // The bridge drawn afresh over a cleared screen: the frame, the count of the cruisers left,
  // both panels and, when one was made, the long range scan.
  static void draw(model::Game& g, bool scanned) {
    bridge::drawBridge(g);
    g.con.moveTo(3, 15);
    g.con.putField("###", g.s.enemiesTotal);
    bridge::showDamageReport(g);
    bridge::showShortRangeScan(g);
    if (scanned) ship::longRangeScan(g);
  }

  // Turns as the driver plays them inside one quadrant, until the keys run out.
  void play(const std::string& keys, const std::vector<float>& rolls) {
    model::GameState& s = q.g.s;
    q.term.type(keys);
    for (float r : rolls) q.random.push(r);
    q.term.onWait([this](const Screen& screen) { check(screen); });
    try {
      while (s.gameOver == 0 && s.leftQuadrant != -1) {
        s.turnDone = 0;
        while (s.gameOver == 0 && s.turnDone != -1 && s.leftQuadrant != -1) {
          recovery::call(q.g, bridge::readCommand);
        }
        if (s.turnDone != -1) continue;
        recovery::call(q.g, bridge::updateCondition);
        recovery::call(q.g, bridge::showDamageReport);
        recovery::call(q.g, bridge::showShortRangeScan);
      }
    } catch (const terminals::ScriptExhausted&) {
      // The last wait was checked; no key is left to answer it.
    }
    EXPECT_EQ(q.random.left(), 0u);
    EXPECT_GT(prompts, 1);
  }

  // At a command prompt: the bridge against a fresh draw of the game as it stands, and nothing
  // left below the message rows. While a command asks: the bridge as the command found it.
  void check(const Screen& screen) {
    const bool atPrompt = screen.at(15, 17).ch == '*';
    if (atPrompt) {
      ++prompts;
      fresh.g.s = q.g.s;
      fresh.con.colorNormal();
      draw(fresh.g, scanned);
      expectBridge(screen, fresh.con.screen(), "a fresh draw");
      for (int r = 19; r <= 24; ++r) EXPECT_EQ(screen.rowText(r), std::string(80, ' ')) << r;
      last = screen;
    } else {
      expectBridge(screen, last, "the bridge before the command");
    }
  }

  // Rows 1 and 3 to 14, row 2 from column 50 and the label of row 15, cell by cell.
  void expectBridge(const Screen& shown, const Screen& wanted, const char* what) {
    std::vector<std::string> wrong;
    const auto compare = [&](int r, int from, int to) {
      for (int c = from; c <= to; ++c) {
        if (shown.at(r, c) == wanted.at(r, c)) continue;
        wrong.push_back(std::to_string(r) + "," + std::to_string(c));
      }
    };
    compare(1, 1, 80);
    compare(2, 50, 80);
    for (int r = 3; r <= 14; ++r) compare(r, 1, 80);
    compare(15, 1, 16);
    EXPECT_TRUE(wrong.empty()) << "differs from " << what << " at " << wrong.front() << " ("
                               << wrong.size() << " cells); row 5 reads \"" << shown.rowText(5)
                               << "\"";
  }

  Quadrant q;
  TestGame fresh;
  bool scanned;
  Screen last;
  int prompts = 0;
};

TEST(BridgeKept, ThroughRefusedAnswersAndTheCommands) {
  struct Case {
    const char* name;
    bool screens;
    bool scanned;
    std::string keys;
    std::vector<float> rolls;
  } cases[] = {
      // The cruiser fires (one draw), no storm (one draw), one sector down.
      {"a course refused five times", false, false, "0" + times(5, "abc\r") + "7\r0.1\r",
       {0.5f, 0.5f}},
      {"a warp refused four times", false, false, "07\r" + times(4, "w\r") + "0.1\r",
       {0.5f, 0.5f}},
      {"a course too large, then cancelled", false, false, "09\r1e39\r0\r", {}},
      {"a torpedo course refused, then a miss", false, false,
       "4" + times(4, "x,\r") + "3\r", {0.5f}},
      {"a phaser shot cancelled, then one more than the ship has, then a shot", false, false,
       "3abc\r35000\r10\r", {0.5f, 0.5f}},
      // Engaging the computer costs 200 units, spent although no torpedo flies.
      {"a target refused, then cancelled", false, false, "5910", {}},
      // The phaser shot, the cruiser's answer, the screen it falls on.
      {"the screens re-energized after the cruiser's fire", true, false, "310\ry",
       {0.5f, 0.5f, 0.25f}},
      {"control keys refused at the command prompt", false, false, "\x0c\t\r\x0b\x1e\x07" "6",
       {}},
      {"Ctrl+L over a long range scan", false, true, "2\x0c" "2\x0c", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Turn turn(c.screens, c.scanned);
    turn.play(c.keys, c.rolls);
  }
}

}  // namespace
