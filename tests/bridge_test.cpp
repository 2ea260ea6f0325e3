// The orders page, the bridge frame and the two panels drawn into it every turn.
#include <gtest/gtest.h>

#include <string>

#include "bridge/orders.h"
#include "bridge/panels.h"
#include "tests/fixture.h"

namespace {

using console::Attr;
using console::Screen;
using testing_support::kAlert;
using testing_support::kDanger;
using testing_support::kNormal;
using testing_support::line;
using testing_support::screenText;
using testing_support::TestGame;

// Each test starts from filled start-up tables and a cleared screen in the normal colour, so a
// cell that nothing writes reads as a blank. `s` refers into `t`, so `t` has to stay declared
// before it.
struct BridgeTest : ::testing::Test {
  TestGame t;
  model::GameState& s = t.g.s;
  void SetUp() override {
    model::fillStartUpTables(s);
    t.con.colorNormal();
    t.con.clearScreen();
  }
};

// The page is gone once the key is taken, so its text is checked in the screen recorded while the
// program waited; recording must be on before showOrders runs. The deadline in the text is
// derived: 2300 + 25 gives 2325.
TEST_F(BridgeTest, TheOrdersPageStatesTheMission) {
  s.stardate = s.startDate = 2300;
  s.timeLimit = 25;
  s.enemiesTotal = 112;
  s.quadRow = 2;
  s.quadCol = 3;
  s.shipRow = 5;
  s.shipCol = 7;
  t.term.recordWaits(true);
  t.term.type(" ");
  bridge::showOrders(t.g);
  ASSERT_EQ(t.term.waits().size(), 1u);
  // The raw string begins with a line break, which screenText must return too. Rows are compared
  // without trailing blanks.
  EXPECT_EQ(screenText(t.term.waits()[0]), R"(
Orders:  Stardate = 2300

     As commander of the United Spaceship Farstrider, your
mission is to rid the galaxy of the deadly Gorvath menace.
To do this, you must destroy the Gorvath invasion force of
 112  battle cruisers.  You have  25  solar years to complete
your mission (i.e. until stardate  2325 ).

The Farstrider is currently in quadrant  2  -  3
                               sector    5  -  7

 Hit Anything to Continue)");
  EXPECT_EQ(line(t.con.screen(), 1), "");  // cleared after the key
}

// The level shown follows from the galaxy's size: 4 gives level 0 here, and 8 gives level 4 in the
// next test. The deadline is the start date plus the time limit, 3900 + 127 = 4027. The gaps
// between labels matter, because the panels later write their figures into them.
TEST_F(BridgeTest, TheFrameHasEveryLabelInItsPlace) {
  s.galaxySize = 4;
  s.startDate = 3900;
  s.timeLimit = 127;
  s.shieldsMode = "Y";
  bridge::drawBridge(t.g);
  EXPECT_EQ(screenText(t.con.screen()), R"(
    Zelmo 1.2 by Ardo Vensley     level  0       Deadline Date: 4027
                                                            432
    There are     Gorvaths left      Torpedoes:            5 * 1
                                     Energy:                678
     Date:       Condition:          Quadrant:   -      Scrn#1
                                     Position:   -      Scrn#2
                       0 = Course             (  -  )   Scrn#3
                       1 = Distruct                     Scrn#4
                       2 = L.R. Sen  :   :   :   :  WARP ENGINES
                       3 = Phasers   :   :   :   :  S.R. SENSOR
                       4 = Photons   :   :   :   :  L.R. SENSOR
                       5 = C.P. Fire                PHASER CNTRL
                                                    PHOTON TUBES
                                                    C.P. FIRING
        COMMAND:)");
  // These 25 columns are the title, from the Z to the last y. The blank after it must already be
  // normal again, or the colour would run on into the level.
  for (int column = 5; column <= 29; ++column) EXPECT_EQ(t.cell(1, column).attr, kAlert);
  EXPECT_EQ(t.cell(1, 30).attr, kNormal);
  EXPECT_EQ(t.cell(9, 53).attr, kNormal);
  EXPECT_EQ(t.con.attribute(), kNormal);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(t.row(r).find("Damaged"), std::string::npos);
}

TEST_F(BridgeTest, WithoutScreensTheFrameHasNoScreenLabels) {
  s.galaxySize = 8;
  s.startDate = 2000;
  s.timeLimit = 72;
  bridge::drawBridge(t.g);
  EXPECT_EQ(t.text(1, 30, 14), "     level  4 ");
  EXPECT_EQ(t.text(1, 65, 5), "2072 ");
  // Columns 57 to 80 of the four label rows, up to the right edge.
  for (int r = 5; r <= 8; ++r) EXPECT_EQ(t.text(r, 57, 24), std::string(24, ' ')) << r;
}

// A quadrant and a ship as the panels show them, in screens mode.
struct PanelTest : BridgeTest {
  // The base set-up runs first, so that these values are laid over the start-up tables. The
  // fractions are there to show rounding: 2999.6 appears as 3000 and 99.5 as 100.
  void SetUp() override {
    BridgeTest::SetUp();
    s.shieldsMode = "Y";
    s.galaxySize = 4;
    s.startDate = 2300;
    s.timeLimit = 25;
    s.torpedoes = 10;
    s.energy = 2999.6f;
    s.stardate = 2345;
    s.condition = " RED  ";
    s.quadRow = 3;
    s.quadCol = 4;
    s.shipRow = 4;
    s.shipCol = 7;
    s.sector[4][7] = model::kShip;
    s.sector[1][1] = model::kCruiser;
    s.sector[2][3] = model::kStar;
    s.sector[8][8] = model::kBase;
    const float screens[] = {250, 0, -5, 99.5f};
    // The game's tables count from 1, the local arrays from 0. Entries 2 and 7 of the damage table
    // stay 0 here, since a negative one would keep the short range scan or the damage report from
    // being drawn.
    for (int i = 1; i <= 4; ++i) s.screenEnergy[i] = screens[i - 1];
    const float damage[] = {0, 0, -3, -12, 0, -1, 0};
    for (int i = 1; i <= 7; ++i) s.damage[i] = damage[i - 1];
  }
  // The report comes before the scan, as in a turn. Both write their failure message at the same
  // place in row 2, so the order decides which one is left standing.
  void draw() {
    bridge::showDamageReport(t.g);
    bridge::showShortRangeScan(t.g);
  }
};

// Sector (r, c) appears at row r + 5, column 2c + 4: the ship in (4, 7) is at row 9, column 18. A
// device's state has a field two wide, which -3 fills exactly; -12 does not fit and is written
// whole behind a percent sign.
TEST_F(PanelTest, FiguresFillTheGapsOfTheFrame) {
  bridge::drawBridge(t.g);
  draw();
  struct Figure {
    int row, column;
    const char* text;
  } figures[] = {
      {3, 38, "Torpedoes: 10"},
      {4, 38, "Energy:  3000"},
      {5, 6, "Date:2345"},
      {5, 18, "Condition:  RED  "},
      {5, 38, "Quadrant: 3 - 4"},
      {6, 38, "Position: 4 - 7"},
      {7, 47, "(0 - 0)"},
      {5, 57, "Scrn#1  250"},
      {6, 57, "Scrn#2    0"},
      {7, 57, "Scrn#3   -5"},
      {8, 57, "Scrn#4  100"},
      {9, 53, "WARP ENGINES  0"},
      {11, 53, "L.R. SENSOR  -3"},
      {12, 53, "PHASER CNTRL %-12"},
      {14, 53, "C.P. FIRING  -1"},
      {6, 5, " G . . . . . . . "},
      {7, 5, " . . * . . . . . "},
      {9, 5, " . . . . . . F . "},
      {13, 5, " . . . . . . . B "},
  };
  for (const Figure& f : figures) {
    const std::string text = f.text;
    EXPECT_EQ(t.text(f.row, f.column, static_cast<int>(text.size())), text)
        << f.row << "," << f.column;
  }
  // The condition's whole six-column field takes the colour, its padding blanks included, and the
  // quadrant figure after it in the same row is normal again.
  for (int column = 29; column <= 34; ++column) EXPECT_EQ(t.cell(5, column).attr, kDanger);
  EXPECT_EQ(t.cell(5, 48).attr, kNormal);
  EXPECT_EQ(t.cell(7, 10).attr, kAlert);  // the star
  EXPECT_EQ(t.cell(9, 18).attr, kNormal);
  EXPECT_EQ(t.cell(6, 6).attr, kNormal);
  EXPECT_EQ(t.con.attribute(), kNormal);
}

// The scan is redrawn without clearing in between. Each condition is six characters long, so a new
// one covers all of the last: "GREEN " ends in a blank that removes the W of "YELLOW".
TEST_F(PanelTest, TheConditionShowsInItsColour) {
  const struct {
    const char* condition;
    Attr attr;
  } cases[] = {{" RED  ", kDanger}, {"YELLOW", kAlert}, {"GREEN ", kNormal}, {"DOCKED", kNormal}};
  for (const auto& c : cases) {
    s.condition = c.condition;
    bridge::showShortRangeScan(t.g);
    EXPECT_EQ(t.text(5, 29, 6), c.condition);
    EXPECT_EQ(t.cell(5, 29).attr, c.attr) << c.condition;
    EXPECT_EQ(t.cell(5, 34).attr, c.attr) << c.condition;
    EXPECT_EQ(t.con.attribute(), kNormal);
  }
}

// With both devices out, the sensors' message wins because it is written second. Both messages are
// 28 characters long, so nothing of the first shows through.
TEST_F(PanelTest, ADeviceOutOfOrderLeavesItsPanelAlone) {
  const std::string report = "Damage report not available ";
  const std::string sensors = "Short range sensors are out ";
  struct Case {
    float reportState, sensorState;
    const std::string& message;
  } cases[] = {{-1, 0, report}, {0, -2, sensors}, {-1, -2, sensors}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Without this, figures drawn in an earlier round would still stand where a later one expects
    // blanks.
    t.con.clearScreen();
    s.damage[7] = c.reportState;
    s.damage[2] = c.sensorState;
    draw();
    EXPECT_EQ(t.text(2, 6, 28), c.message);
    EXPECT_EQ(t.cell(2, 6).attr, kAlert);
    EXPECT_EQ(t.con.attribute(), kNormal);
    const bool reportShown = c.reportState == 0;
    const bool scanShown = c.sensorState == 0;
    EXPECT_EQ(t.text(5, 64, 4), reportShown ? " 250" : "    ");
    EXPECT_EQ(t.text(9, 66, 2), reportShown ? " 0" : "  ");
    EXPECT_EQ(t.text(3, 48, 3), scanShown ? " 10" : "   ");
    EXPECT_EQ(t.text(5, 29, 6), scanShown ? " RED  " : "      ");
    EXPECT_EQ(t.text(6, 48, 1), scanShown ? "4" : " ");
    EXPECT_EQ(t.text(9, 18, 1), scanShown ? "F" : " ");
  }
}

// "%-12" takes columns 66 to 69, but -3 takes just 66 and 67, so the old 12 stays behind it and
// the field reads "-312". A change that blanks the field before writing would fail here.
TEST_F(PanelTest, FiguresAreWrittenOverTheLastOnesWithoutWiping) {
  s.shieldsMode = "";
  draw();
  EXPECT_EQ(t.text(12, 66, 4), "%-12");
  s.damage[4] = -3;
  draw();
  EXPECT_EQ(t.text(12, 66, 4), "-312");
  // Without screens their column is never written.
  for (int r = 5; r <= 8; ++r) EXPECT_EQ(t.text(r, 64, 4), "    ") << r;
}

}  // namespace
