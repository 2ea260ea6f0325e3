// The bot that plays to win.
#include "tests/support/bot.h"

#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <sstream>

#include "driver/driver.h"
#include "console/numbers.h"
#include "model/bridge_layout.h"
#include "tests/fixture.h"

namespace testing_support {

namespace {

struct Move {
  int course;  // 1 right, 3 up, 5 left, 7 down
  int dr, dc;
};
constexpr Move kMoves[] = {{1, 0, 1}, {3, -1, 0}, {5, 0, -1}, {7, 1, 0}};

constexpr int kCommandLimit = 2000;

std::string number(double x) {
  std::ostringstream out;
  out << x;
  return out.str();
}

class Bot {
 public:
  // Without a clock of its own to move, the bot plays a sitting, whose game clock moves with
  // the keys by itself.
  Bot(terminals::ScriptedTerminal& term, const model::GameState& s, platform::FixedClock* clock,
      Initials initials = {})
      : term_(term), s_(s), clock_(clock), initials_(std::move(initials)) {}

  void onWait(const console::Screen& screen) {
    if (term_.keysLeft() > 0 || hungUp_) return;
    if (clock_ != nullptr) clock_->advance(0.41);
    const std::string row = screen.rowText(screen.cursorRow);
    auto has = [&](const char* text) { return row.find(text) != std::string::npos; };
    if (screen.editing) {
      if (has("initials")) {
        if (!initials_.hangUp) return type(initials_.typed + "\r");
        type(initials_.typed);
        term_.hangUp();
        hungUp_ = true;
        return;
      }
      if (!answers_.empty()) {
        const std::string answer = answers_.front();
        answers_.pop_front();
        return type(answer + "\r");
      }
      return type("0\r");  // an unplanned question: cancel
    }
    answers_.clear();
    if (has("receive instructions") || has("deflector screens")) return type("n");
    if (has("level of difficulty would you prefer")) return type("0");
    if (has("play again")) return type("N");
    if (s_.gameOver == model::kPlaying && screen.at(15, 17).ch == '*') {
      // A bot that finds no way on ends the game rather than play for ever.
      if (++commands_ > kCommandLimit) return type("1");
      if (misplaced_.empty()) misplaced_ = checkFigures(screen);
      commandKeys_.push_back(keys_.size());
      return command();
    }
    type(" ");
  }

  int commands() const { return commands_; }
  const std::string& misplaced() const { return misplaced_; }
  const std::string& keys() const { return keys_; }
  const std::vector<std::size_t>& commandKeys() const { return commandKeys_; }

 private:
  void type(const std::string& keys) {
    term_.type(keys);
    keys_ += keys;
  }

  // Every figure of the bridge shows the record's value in its field. The bot's commands all
  // end the turn, so at its prompt the panels were just redrawn.
  std::string checkFigures(const console::Screen& screen) const {
    const console::Place ship = model::layout::sectorCell(shipRow(), shipCol());
    struct Figure {
      const char* name;
      int row, col;
      std::string shown;
    } figures[] = {
        {"cruisers left", 3, 15, console::fieldText("###", s_.enemiesTotal)},
        {"torpedoes", 3, 48, console::fieldText("###", s_.torpedoes)},
        {"energy", 4, 46, console::fieldText("#####", s_.energy)},
        {"stardate", 5, 11, console::fieldText("####", s_.stardate)},
        {"condition", 5, 29, s_.condition},
        {"quadrant row", 5, 48, console::fieldText("#", s_.quadRow)},
        {"quadrant column", 5, 52, console::fieldText("#", s_.quadCol)},
        {"sector row", 6, 48, console::fieldText("#", s_.shipRow)},
        {"sector column", 6, 52, console::fieldText("#", s_.shipCol)},
        {"previous row", 7, 48, console::fieldText("#", s_.prevShipRow)},
        {"previous column", 7, 52, console::fieldText("#", s_.prevShipCol)},
        {"ship on the scan", ship.row, ship.column, "F"},
    };
    for (const Figure& f : figures) {
      if (s_.damage[model::kShortRangeSensor] < 0 && f.row != 3) continue;
      const std::string onScreen =
          text(screen, f.row, f.col, static_cast<int>(f.shown.size()));
      if (onScreen != f.shown) {
        return std::string(f.name) + " shows \"" + onScreen + "\" for \"" + f.shown + "\"";
      }
    }
    if (s_.damage[model::kDamageReport] >= 0) {
      for (int k = 1; k <= 6; ++k) {
        const std::string shown = console::fieldText("##", s_.damage[k]);
        if (text(screen, k + 8, 66, static_cast<int>(shown.size())) != shown) {
          return "a device state";
        }
      }
    }
    return "";
  }

  bool inQuadrant(int r, int c) const { return r >= 1 && r <= 8 && c >= 1 && c <= 8; }

  // A sector the ship may enter: empty on the map and without a cloaked cruiser.
  bool free(int r, int c) const {
    if (!inQuadrant(r, c) || s_.sector[r][c] != model::kEmpty) return false;
    for (const model::EnemyShip& e : s_.enemies) {
      if (e.energy > 0 && e.row == static_cast<float>(r) && e.col == static_cast<float>(c)) {
        return false;
      }
    }
    return true;
  }

  // The k sectors after (r, c) in a direction are free (k = 0: to the edge).
  bool clear(int r, int c, const Move& m, int k) const {
    for (int i = 1;; ++i) {
      const int rr = r + i * m.dr;
      const int cc = c + i * m.dc;
      if (k > 0 && i > k) return true;
      if (!inQuadrant(rr, cc)) return k == 0;
      if (!free(rr, cc)) return false;
    }
  }

  void navigate(int course, double warp) {
    answers_ = {std::to_string(course), number(warp)};
    type("0");
  }

  // A move of k sectors in a straight line inside the quadrant.
  void step(const Move& m, int k) { navigate(m.course, k / 8.0); }

  int shipRow() const { return static_cast<int>(s_.shipRow); }
  int shipCol() const { return static_cast<int>(s_.shipCol); }

  // Leaves the quadrant in direction m, stepping aside first when the way out is blocked.
  void leave(const Move& m) {
    const int r = shipRow();
    const int c = shipCol();
    if (clear(r, c, m, 0)) return navigate(m.course, 1);
    for (int offset = 1; offset < 8; ++offset) {
      for (int sign : {-1, 1}) {
        // Side positions across the direction of travel.
        const Move side = m.dr == 0 ? kMoves[sign < 0 ? 1 : 3] : kMoves[sign < 0 ? 2 : 0];
        const int rr = r + offset * side.dr;
        const int cc = c + offset * side.dc;
        if (!inQuadrant(rr, cc) || !clear(r, c, side, offset)) continue;
        if (clear(rr, cc, m, 0)) return step(side, offset);
      }
    }
    // Boxed in: try any other way out.
    for (const Move& other : kMoves) {
      if (clear(r, c, other, 0)) return navigate(other.course, 1);
    }
    step(kMoves[(commands_ % 4)], 1);
  }

  std::optional<std::pair<int, int>> nearestQuadrant(bool wantBase) const {
    const int n = static_cast<int>(s_.galaxySize);
    std::optional<std::pair<int, int>> best;
    int bestDistance = 1000;
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c) {
        const float code = s_.galaxy[r][c];
        const bool cruisers = code >= 100;
        const bool base = static_cast<int>(code / 10) % 10 >= 1;
        if (wantBase ? !base : !cruisers) continue;
        const int d = std::abs(r - static_cast<int>(s_.quadRow)) +
                      std::abs(c - static_cast<int>(s_.quadCol));
        if (wantBase && d == 0) continue;
        if (d < bestDistance) {
          bestDistance = d;
          best = {r, c};
        }
      }
    }
    return best;
  }

  void travelTo(std::pair<int, int> target) {
    const int dr = target.first - static_cast<int>(s_.quadRow);
    const int dc = target.second - static_cast<int>(s_.quadCol);
    if (std::abs(dc) >= std::abs(dr) && dc != 0) return leave(kMoves[dc > 0 ? 0 : 2]);
    if (dr != 0) return leave(kMoves[dr > 0 ? 3 : 1]);
    leave(kMoves[0]);
  }

  // Goes next to the base of the quadrant, in at most two straight moves.
  bool approachBase() {
    for (int r = 1; r <= 8; ++r) {
      for (int c = 1; c <= 8; ++c) {
        if (s_.sector[r][c] != model::kBase) continue;
        for (int tr = r - 1; tr <= r + 1; ++tr) {
          for (int tc = c - 1; tc <= c + 1; ++tc) {
            if (!free(tr, tc)) continue;
            if (routeTo(tr, tc)) return true;
          }
        }
      }
    }
    return false;
  }

  bool routeTo(int tr, int tc) {
    const int r = shipRow();
    const int c = shipCol();
    const Move& vertical = kMoves[tr < r ? 1 : 3];
    const Move& horizontal = kMoves[tc < c ? 2 : 0];
    const int kr = std::abs(tr - r);
    const int kc = std::abs(tc - c);
    if (kr > 0 && clear(r, c, vertical, kr) && (kc == 0 || clear(tr, c, horizontal, kc))) {
      step(vertical, kr);
      return true;
    }
    if (kc > 0 && clear(r, c, horizontal, kc) && (kr == 0 || clear(r, tc, vertical, kr))) {
      step(horizontal, kc);
      return true;
    }
    return false;
  }

  // The phaser amount that destroys every cruiser of the quadrant whatever the random factor.
  double killingAmount() const {
    double farthest = 0;
    for (const model::EnemyShip& e : s_.enemies) {
      if (e.energy <= 0) continue;
      farthest = std::max(farthest, std::hypot(double{e.row} - s_.shipRow, double{e.col} - s_.shipCol));
    }
    return std::ceil(100 * farthest) + 5;
  }

  // Damaged engines make no more than warp .2: hop inside the quadrant (even against an
  // obstacle, which still takes the year) until the repairs of the moves have mended them.
  void hop() {
    for (const Move& m : kMoves) {
      if (clear(shipRow(), shipCol(), m, 1)) return step(m, 1);
    }
    step(kMoves[0], 1);
  }

  void command() {
    if (s_.enemiesHere > 0) {
      const double amount = killingAmount();
      if (s_.damage[model::kPhaserControl] >= 0 && s_.energy > amount + 20) {
        answers_ = {number(amount)};
        return type("3");
      }
      // Not enough for one shot: get out towards a base.
      if (s_.damage[model::kWarpEngines] < 0) return hop();
      if (auto base = nearestQuadrant(true)) return travelTo(*base);
      return travelTo({1, 1});
    }
    if (s_.damage[model::kWarpEngines] < 0) return hop();
    const bool docked = s_.condition == "DOCKED";
    if (!docked && s_.basesHere > 0 && s_.energy < 1500 && approachBase()) return;
    if (!docked && s_.energy < 900) {
      if (auto base = nearestQuadrant(true)) return travelTo(*base);
    }
    if (auto target = nearestQuadrant(false)) return travelTo(*target);
    leave(kMoves[0]);
  }

  terminals::ScriptedTerminal& term_;
  const model::GameState& s_;
  platform::FixedClock* clock_;
  Initials initials_;
  bool hungUp_ = false;
  std::deque<std::string> answers_;
  int commands_ = 0;
  std::string misplaced_;
  std::string keys_;
  std::vector<std::size_t> commandKeys_;
};

// Watches the screen for the top-ten page and hands every wait to the bot.
std::function<void(const console::Screen&)> watch(Bot& bot, std::string& topTen) {
  return [&bot, &topTen](const console::Screen& screen) {
    if (screen.rowText(3).find("TOP 10 SCORES") != std::string::npos) {
      topTen.clear();
      for (int r = 1; r <= 12; ++r) topTen += screen.rowText(r) + "\n";
    }
    bot.onWait(screen);
  };
}

void finish(BotResult& result, const Bot& bot, const model::GameState& s, std::string topTen) {
  result.won = s.gameOver == model::kWon;
  result.rating = s.rating;
  result.commands = bot.commands();
  result.misplaced = bot.misplaced();
  result.keys = bot.keys();
  result.commandKeys = bot.commandKeys();
  result.topTen = std::move(topTen);
  std::ostringstream summary;
  summary << "stardate " << s.stardate << " of " << s.startDate + s.timeLimit << ", energy "
          << s.energy << ", " << s.enemiesTotal << " cruisers left of " << s.enemiesAtStart;
  result.summary = summary.str();
}

}  // namespace

BotResult playToWin(std::uint64_t seed) {
  TestGame t(seed, 9 * 3600.0 + static_cast<double>(seed % 3600));
  Bot bot(t.term, t.g.s, &t.clock);
  BotResult result;
  std::string topTen;
  t.term.onWait(watch(bot, topTen));
  driver::initTables(t.g);
  finish(result, bot, t.g.s, topTen);
  result.scoreFile = t.dir.read("ZELMO.DAT");
  return result;
}

BotResult playSittingToWin(std::uint32_t seed, const Initials& initials) {
  TempDir dir;
  SittingGame t(seed, dir.path(), false);
  Bot bot(t.term, t.sitting.game().s, nullptr, initials);
  BotResult result;
  std::string topTen;
  t.term.onWait(watch(bot, topTen));
  t.play();
  finish(result, bot, t.sitting.game().s, topTen);
  result.scoreFile = dir.read("ZELMO.DAT");
  return result;
}

const BotResult& wonSitting() {
  static const BotResult result = playSittingToWin(kWonSeed);
  return result;
}

}  // namespace testing_support
