// The two panels redrawn at the start of every turn: the damage report with the deflector
// screens, and the short range scan with the ship's status figures. Nothing is cleared: each
// figure is written over the last in a field of fixed width, so the frame's labels stay. A
// panel whose device is out of order keeps the figures of the last turn it worked.
#include "bridge/panels.h"

namespace bridge {

namespace {

void field(Game& g, int row, int column, const char* pattern, float value) {
  g.con.moveTo(row, column);
  g.con.putField(pattern, value);
}

void drawDamageFigures(Game& g) {
  const model::GameState& s = g.s;
  if (s.shieldsMode == "Y") {
    for (int i = 1; i <= model::kScreens; ++i) field(g, i + 4, 64, "####", s.screenEnergy[i]);
  }
  // A state of -10 or worse overflows its field and runs on to the right; nothing wipes those
  // columns later.
  for (int i = 1; i <= 6; ++i) field(g, i + 8, 66, "##", s.damage[i]);
}

void drawScanFigures(Game& g) {
  const model::GameState& s = g.s;
  console::Console& con = g.con;
  field(g, 3, 48, "###", s.torpedoes);
  field(g, 4, 46, "#####", s.energy);
  field(g, 5, 11, "####", s.stardate);

  // Cruisers in the quadrant blink; low energy stands out.
  if (s.condition == " RED  ") con.colorDanger();
  if (s.condition == "YELLOW") con.colorAlert();
  con.moveTo(5, 29);
  con.putText(s.condition);
  con.colorNormal();

  field(g, 5, 48, "#", s.quadRow);
  field(g, 5, 52, "#", s.quadCol);
  field(g, 6, 48, "#", s.shipRow);
  field(g, 6, 52, "#", s.shipCol);
  field(g, 7, 48, "#", s.prevShipRow);
  field(g, 7, 52, "#", s.prevShipCol);

  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 8; ++j) {
      const std::string& symbol = s.sectorSymbol[s.sector[i][j]];
      if (symbol == "*") con.colorAlert();
      con.moveTo(i + 5, 2 * j + 4);
      con.putText(symbol);
      con.colorNormal();
    }
  }
}

}  // namespace

void showDamageReport(Game& g) {
  if (g.s.damage[model::kDamageReport] < 0) {
    g.con.putAlert(2, 6, "Damage report not available ");
    return;
  }
  drawDamageFigures(g);
}

void showShortRangeScan(Game& g) {
  if (g.s.damage[model::kShortRangeSensor] < 0) {
    g.con.putAlert(2, 6, "Short range sensors are out ");
    return;
  }
  drawScanFigures(g);
}

void updatePanelFigures(Game& g) {
  if (g.s.damage[model::kDamageReport] >= 0) drawDamageFigures(g);
  if (g.s.damage[model::kShortRangeSensor] >= 0) drawScanFigures(g);
}

}  // namespace bridge
