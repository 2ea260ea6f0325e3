// The two panels redrawn at the start of every turn: the damage report with the deflector
// screens, and the short range scan with the ship's status figures. Nothing is cleared: each
// figure is written over the last in a field of fixed width, so the frame's labels stay. A
// panel whose device is out of order keeps the figures of the last turn it worked.
#include "bridge/panels.h"

#include "model/bridge_layout.h"

namespace bridge {

namespace {

namespace layout = model::layout;

void field(Game& g, console::Place place, const char* pattern, float value) {
  g.con.moveTo(place);
  g.con.putField(pattern, value);
}

void drawDamageFigures(Game& g) {
  const model::GameState& s = g.s;
  if (s.shieldsMode == "Y") {
    for (int i = 1; i <= model::kScreens; ++i) {
      field(g, layout::screenFigure(i), "####", s.screenEnergy[i]);
    }
  }
  // A state of -10 or worse overflows its field and runs on to the right; nothing wipes those
  // columns later.
  for (int i = 1; i <= 6; ++i) field(g, layout::deviceState(i), "##", s.damage[i]);
}

void drawScanFigures(Game& g) {
  const model::GameState& s = g.s;
  console::Console& con = g.con;
  field(g, layout::kTorpedoes, "###", s.torpedoes);
  field(g, layout::kEnergy, "#####", s.energy);
  field(g, layout::kStardate, "####", s.stardate);

  // Cruisers in the quadrant blink; low energy stands out.
  if (s.condition == " RED  ") con.colorDanger();
  if (s.condition == "YELLOW") con.colorAlert();
  con.moveTo(layout::kCondition);
  con.putText(s.condition);
  con.colorNormal();

  field(g, layout::kQuadrantRow, "#", s.quadRow);
  field(g, layout::kQuadrantCol, "#", s.quadCol);
  field(g, layout::kSectorRow, "#", s.shipRow);
  field(g, layout::kSectorCol, "#", s.shipCol);
  field(g, layout::kPreviousRow, "#", s.prevShipRow);
  field(g, layout::kPreviousCol, "#", s.prevShipCol);

  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      const std::string& symbol = s.sectorSymbol[s.sector[i][j]];
      if (symbol == "*") con.colorAlert();
      con.moveTo(layout::sectorCell(i, j));
      con.putText(symbol);
      con.colorNormal();
    }
  }
}

}  // namespace

void showDamageReport(Game& g) {
  if (g.s.damage[model::kDamageReport] < 0) {
    g.con.putAlert(layout::kMessage, "Damage report not available ");
    return;
  }
  drawDamageFigures(g);
}

void showShortRangeScan(Game& g) {
  if (g.s.damage[model::kShortRangeSensor] < 0) {
    g.con.putAlert(layout::kMessage, "Short range sensors are out ");
    return;
  }
  drawScanFigures(g);
}

void updatePanelFigures(Game& g) {
  if (g.s.damage[model::kDamageReport] >= 0) drawDamageFigures(g);
  if (g.s.damage[model::kShortRangeSensor] >= 0) drawScanFigures(g);
}

}  // namespace bridge
