// The error trap's report and the resumption after a failed routine.
#include "recovery/trap.h"

#include <gtest/gtest.h>

#include "failure/failure.h"
#include "tests/fixture.h"

namespace {

using testing_support::kAlert;
using testing_support::kNormal;
using testing_support::TestGame;

TEST(ErrorTrap, ReportsNamesAndRestartLines) {
  struct Case {
    int number;
    const char* line;
    bool restart;
  } cases[] = {
      {5, "** Syntax Error, ERR# 5", true},
      {6, "** Syntax Error, ERR# 6", true},
      {50, "** Disk Error, ERR# 50", true},
      {53, "** File not Found, ERR# 53", false},
      {61, "** Disk Error, ERR# 61", false},
      {64, "** Bad File Name, ERR# 64", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    TestGame t;
    t.con.colorNormal();
    t.con.clearScreen();
    t.con.moveTo(3, 1);
    recovery::onRuntimeError(t.g.con, c.number);
    const std::string line = c.line;
    EXPECT_EQ(t.text(3, 1, static_cast<int>(line.size()) + 1), line + " ");
    EXPECT_EQ(t.cell(3, 1).attr, kAlert);
    if (c.restart) {
      EXPECT_EQ(t.text(4, 1, 2), "  ");
      EXPECT_EQ(t.text(5, 1, 18), "** Restart ZELMO. ");
      EXPECT_EQ(t.text(6, 1, 54), "   If error persists, write down message, contact me. ");
      EXPECT_EQ(t.text(7, 1, 16), "   Ardo Vensley ");
      EXPECT_EQ(t.cell(7, 4).attr, kAlert);
      EXPECT_EQ(t.con.row(), 8);
    } else {
      EXPECT_EQ(t.con.row(), 4);
    }
    EXPECT_EQ(t.con.attribute(), kNormal);
  }
}

// Routines for the resumption test: the outer one calls the failing one under the trap and
// then carries on; the driver-level caller sees the outer one finish normally.
void failing(model::Game& g) {
  g.s.i = 1;
  throw failure::Failure(53);
}
void outer(model::Game& g) {
  recovery::call(g, failing);
  g.s.j = 2;  // reached: only the innermost routine is abandoned
}

TEST(ErrorTrap, AbandonsOnlyTheRoutineThatFailed) {
  TestGame t;
  t.con.colorNormal();
  t.con.clearScreen();
  recovery::call(t.g, outer);
  EXPECT_EQ(t.g.s.i, 1.0f);
  EXPECT_EQ(t.g.s.j, 2.0f);
  EXPECT_EQ(t.text(1, 1, 26), "** File not Found, ERR# 53");
}

TEST(ErrorTrap, ATableIndexOutsideItsTableIsAFailureNotACrash) {
  TestGame t;
  EXPECT_THROW(t.g.s.damage[8], failure::Failure);
  EXPECT_THROW(t.g.s.sector[0.4f][1], failure::Failure);
  EXPECT_NO_THROW(t.g.s.sector[0.6f][8.4f]);  // reals index the nearest entry
}

}  // namespace
