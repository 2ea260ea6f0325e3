// The driver from the welcome text to the end of the program.
#include "bridge/driver.h"

#include <gtest/gtest.h>

#include "tests/fixture.h"

namespace {

using testing_support::kNormal;
using testing_support::TestGame;

TEST(Driver, WelcomesThePlayerAndEndsOnN) {
  TestGame t;
  t.term.recordWaits(true);
  t.term.type("1 N");  // the command, the key after the losing page, the answer
  bridge::initTables(t.g);
  ASSERT_FALSE(t.term.waits().empty());
  const console::Screen& first = t.term.waits().front();
  EXPECT_EQ(first.rowText(1).substr(0, 25), "     Welcome to Zelmo 1.2");
  EXPECT_EQ(first.at(1, 6).attr, kNormal);
  EXPECT_EQ(first.rowText(3).substr(0, 63),
            "     Zelmo is a modified version of the standard Nebulark game.");
  EXPECT_EQ(t.term.keysLeft(), 0u);
  EXPECT_EQ(t.con.attribute(), (console::Attr{7, 0, false}));
  EXPECT_EQ(t.con.screen().border, 0);
  EXPECT_TRUE(t.con.screen().cursorShown());
}

TEST(Driver, TheStartUpTablesAreFilled) {
  TestGame t;
  t.term.type("1 n");
  bridge::initTables(t.g);
  EXPECT_EQ(t.g.s.textIndent, 1.0f);
  EXPECT_EQ(t.g.s.clearBetweenScreens, -1.0f);
  EXPECT_EQ(t.g.s.sectorSymbol[4], "*");
  EXPECT_EQ(t.g.s.deviceName[6], "C.P. FIRING ");
  EXPECT_EQ(t.g.s.deviceName[7], "Damaged Report");
}

}  // namespace
