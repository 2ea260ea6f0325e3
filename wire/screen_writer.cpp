// The writer of the real terminal's bytes: cells, cursor movement and colour changes, each the
// cheapest way the terminal's description offers.
#include "wire/screen_writer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "console/glyphs.h"

namespace wire {

namespace {

constexpr char32_t kUnknownGlyph = 0xFFFFFFFF;  // a cell whose content nobody knows

// The parameters of a select-graphic-rendition string "ESC [ params m", or nothing when the
// string has another form.
bool sgrParameters(const std::string& s, std::string& params) {
  if (s.size() < 3 || s.compare(0, 2, "\x1b[") != 0 || s.back() != 'm') return false;
  params = s.substr(2, s.size() - 3);
  return std::all_of(params.begin(), params.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}


// The DEC private modes that a string sets or resets ("ESC [ ? 12 l ESC [ ? 25 h": 12 and 25),
// one entry a sequence, or nothing when the string holds anything else.
struct ModeSequence {
  std::string text;
  std::vector<int> modes;
};
std::optional<std::vector<ModeSequence>> privateModes(const std::string& s) {
  std::vector<ModeSequence> sequences;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 3, "\x1b[?") != 0) return std::nullopt;
    std::size_t end = i + 3;
    ModeSequence sequence;
    int mode = -1;
    for (; end < s.size() && s[end] != 'h' && s[end] != 'l'; ++end) {
      if (s[end] >= '0' && s[end] <= '9') {
        mode = (mode < 0 ? 0 : mode * 10) + (s[end] - '0');
      } else if (s[end] == ';' && mode >= 0) {
        sequence.modes.push_back(mode);
        mode = -1;
      } else {
        return std::nullopt;
      }
    }
    if (end == s.size() || mode < 0) return std::nullopt;
    sequence.modes.push_back(mode);
    sequence.text = s.substr(i, end + 1 - i);
    sequences.push_back(std::move(sequence));
    i = end + 1;
  }
  return sequences;
}

// What shows the cursor again after hideCursor, once showCursor has been sent whole: its
// sequences that set a mode that hideCursor changes. The whole of showCursor where either
// string is something else.
std::string showingAgain(const std::string& show, const std::string& hide) {
  const auto shows = privateModes(show);
  const auto hides = privateModes(hide);
  if (!shows || !hides) return show;
  std::string again;
  for (const ModeSequence& sequence : *shows) {
    const bool undoesHiding = std::any_of(
        sequence.modes.begin(), sequence.modes.end(), [&](int mode) {
          return std::any_of(hides->begin(), hides->end(), [&](const ModeSequence& h) {
            return std::find(h.modes.begin(), h.modes.end(), mode) != h.modes.end();
          });
        });
    if (undoesHiding) again += sequence.text;
  }
  return again.empty() ? show : again;
}

std::size_t utf8Length(char32_t g) { return g < 0x80 ? 1 : g < 0x800 ? 2 : 3; }

// The shortest of the candidates that exist.
void keepShorter(std::string& best, bool& found, const std::string& candidate) {
  if (!found || candidate.size() < best.size()) {
    best = candidate;
    found = true;
  }
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

std::string directParameters(bool foreground, int colour) {
  const int rgb = colour & 0xFFFFFF;
  return std::string(foreground ? "38" : "48") + ";2;" + std::to_string(rgb >> 16) + ";" +
         std::to_string((rgb >> 8) & 0xFF) + ";" + std::to_string(rgb & 0xFF);
}

ScreenWriter::ScreenWriter(Capabilities caps)
    : caps_(std::move(caps)), showAgain_(showingAgain(caps_.showCursor, caps_.hideCursor)) {
  // Terminals that speak the standard rendition sequences can have several changes in one.
  std::string p;
  ansi_ = caps_.plain.find("\x1b[m") != std::string::npos ||
          caps_.plain.find("\x1b[0m") != std::string::npos;
  for (const std::string* attribute : {&caps_.bold, &caps_.blink, &caps_.reverse}) {
    if (!attribute->empty() && !sgrParameters(*attribute, p)) ansi_ = false;
  }
  for (int c = 0; c < 16; ++c) {
    if (caps_.foreground && !sgrParameters(caps_.foreground(c), fgParams_[c])) fgParams_[c].clear();
    if (caps_.background && !sgrParameters(caps_.background(c), bgParams_[c])) bgParams_[c].clear();
  }
}

void ScreenWriter::resize(int rows, int cols) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  shown_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), Paint{});
  asked_.assign(static_cast<std::size_t>(cols_), Paint{});
  forget();
}

void ScreenWriter::forget() {
  known_ = false;
  penKnown_ = false;
  cursorKnown_ = false;
  cursorShown_ = -1;
  cursorSettled_ = false;
}

bool ScreenWriter::erasable(const Paint& paint) const {
  return paint.glyph == U' ' && paint.pen.plain() &&
         (caps_.backColourErase || (paint.pen.fg == -1 && paint.pen.bg == -1));
}

// Writing the last cell of the last row would scroll a terminal that wraps at once.
bool ScreenWriter::skipped(int row, int col) const {
  return caps_.autoMargin && !caps_.deferredWrap && row == rows_ - 1 && col == cols_ - 1;
}

std::string ScreenWriter::penChange(const Pen& to) const {
  if (penKnown_ && pen_ == to) return "";
  const Pen from = pen_;
  const bool attributeEnds = !penKnown_ || (from.bold && !to.bold) ||
                             (from.blink && !to.blink) || (from.reverse && !to.reverse);
  auto colour = [](int c, const std::string* table, const char* byDefault,
                   bool foreground) -> std::string {
    if (c < 0) return byDefault;
    if (c >= kDirectColour) return directParameters(foreground, c);
    return c < 16 ? table[c] : std::string();
  };
  if (ansi_) {
    // From a plain start, and, when no attribute must end or each can end alone, by changing
    // only what differs.
    std::string best;
    bool found = false;
    for (const bool reset : {true, false}) {
      if (!reset && attributeEnds && !(penKnown_ && caps_.endsAttributesAlone)) continue;
      const Pen base = reset ? Pen{} : from;
      std::vector<std::string> params;
      if (reset) params.emplace_back("0");
      if (!to.bold && base.bold) params.emplace_back("22");
      if (!to.blink && base.blink) params.emplace_back("25");
      if (!to.reverse && base.reverse) params.emplace_back("27");
      if (to.bold && !base.bold) params.emplace_back("1");
      if (to.blink && !base.blink) params.emplace_back("5");
      if (to.reverse && !base.reverse) params.emplace_back("7");
      bool usable = true;
      if (to.fg != base.fg) {
        const std::string c = colour(to.fg, fgParams_, "39", true);
        usable = usable && !c.empty();
        params.push_back(c);
      }
      if (to.bg != base.bg) {
        const std::string c = colour(to.bg, bgParams_, "49", false);
        usable = usable && !c.empty();
        params.push_back(c);
      }
      if (!usable) continue;
      std::string s = "\x1b[";
      if (!(params.size() == 1 && reset)) {
        for (std::size_t i = 0; i < params.size(); ++i) s += (i > 0 ? ";" : "") + params[i];
      }
      keepShorter(best, found, s + "m");
    }
    if (found) return best;
  }
  // One capability after the other; a colour cannot go back to the terminal's own but by the
  // plain rendition.
  const bool reset = attributeEnds || (from.fg >= 0 && to.fg < 0) || (from.bg >= 0 && to.bg < 0);
  const Pen base = reset ? Pen{} : from;
  std::string s = reset ? caps_.plain : "";
  if (to.fg != base.fg && to.fg >= kDirectColour) {
    s += "\x1b[" + directParameters(true, to.fg) + "m";
  } else if (to.fg != base.fg && to.fg >= 0 && caps_.foreground) {
    s += caps_.foreground(to.fg);
  }
  if (to.bg != base.bg && to.bg >= kDirectColour) {
    s += "\x1b[" + directParameters(false, to.bg) + "m";
  } else if (to.bg != base.bg && to.bg >= 0 && caps_.background) {
    s += caps_.background(to.bg);
  }
  if (to.bold && !base.bold) s += caps_.bold;
  if (to.blink && !base.blink) s += caps_.blink;
  if (to.reverse && !base.reverse) s += caps_.reverse;
  return s;
}

void ScreenWriter::setPen(const Pen& to, std::string& out) {
  out += penChange(to);
  pen_ = to;
  penKnown_ = true;
}

void ScreenWriter::plainPen(std::string& out) {
  if (!penKnown_ || !(pen_ == Pen{})) out += caps_.plain;
  pen_ = Pen{};
  penKnown_ = true;
}

std::optional<std::string> ScreenWriter::horizontal(int fromCol, int toCol) const {
  if (fromCol == toCol) return std::string();
  std::string best;
  bool found = false;
  if (caps_.columnAddress) keepShorter(best, found, caps_.columnAddress(toCol));
  if (toCol > fromCol && caps_.right) keepShorter(best, found, caps_.right(toCol - fromCol));
  if (toCol == fromCol + 1 && !caps_.rightOne.empty()) keepShorter(best, found, caps_.rightOne);
  if (toCol < fromCol && caps_.left) keepShorter(best, found, caps_.left(fromCol - toCol));
  if (toCol < fromCol && !caps_.backspace.empty() && fromCol - toCol <= 4) {
    keepShorter(best, found, repeated(caps_.backspace, fromCol - toCol));
  }
  if (!found) return std::nullopt;
  return best;
}

std::optional<std::string> ScreenWriter::vertical(int fromRow, int toRow) const {
  if (fromRow == toRow) return std::string();
  std::string best;
  bool found = false;
  if (caps_.rowAddress) keepShorter(best, found, caps_.rowAddress(toRow));
  if (toRow > fromRow && caps_.down) keepShorter(best, found, caps_.down(toRow - fromRow));
  if (toRow < fromRow && caps_.up) keepShorter(best, found, caps_.up(fromRow - toRow));
  if (toRow == fromRow - 1 && !caps_.upOne.empty()) keepShorter(best, found, caps_.upOne);
  // A line feed never scrolls here: it only goes down to a row of the window.
  if (toRow > fromRow && !caps_.lineFeed.empty() && toRow - fromRow <= 4) {
    keepShorter(best, found, repeated(caps_.lineFeed, toRow - fromRow));
  }
  if (!found) return std::nullopt;
  return best;
}

std::string ScreenWriter::movement(int row, int col) const {
  return cursorKnown_ ? movement(row_, col_, row, col) : caps_.cursorAddress(row, col);
}

std::string ScreenWriter::movement(int fromRow, int fromCol, int row, int col) const {
  std::string best = caps_.cursorAddress(row, col);
  bool found = true;
  const std::optional<std::string> upDown = vertical(fromRow, row);
  if (!upDown) return best;
  // Up or down, then along the row; or back to its start first.
  if (const std::optional<std::string> along = horizontal(fromCol, col)) {
    keepShorter(best, found, *upDown + *along);
  }
  if (!caps_.carriageReturn.empty()) {
    if (const std::optional<std::string> along = horizontal(0, col)) {
      keepShorter(best, found, caps_.carriageReturn + *upDown + *along);
    }
  }
  return best;
}

void ScreenWriter::moveTo(int row, int col, std::string& out) {
  if (cursorKnown_ && row_ == row && col_ == col) return;
  std::string best = movement(row, col);
  // A few cells to the right can be passed by writing again what they show.
  if (cursorKnown_ && penKnown_ && row_ == row && col > col_ &&
      static_cast<std::size_t>(col - col_) < best.size()) {
    std::string over;
    bool usable = true;
    for (int i = col_; i < col && usable; ++i) {
      const Paint& p = shown_[static_cast<std::size_t>(row * cols_ + i)];
      usable = p.glyph != kUnknownGlyph && p.pen == pen_;
      console::appendUtf8(over, p.glyph);
    }
    if (usable && over.size() < best.size()) best = over;
  }
  out += best;
  row_ = row;
  col_ = col;
  cursorKnown_ = true;
}

void ScreenWriter::put(int row, int col, const Paint& paint, std::string& out) {
  setPen(paint.pen, out);
  console::appendUtf8(out, paint.glyph);
  shown_[static_cast<std::size_t>(row * cols_ + col)] = paint;
  row_ = row;
  col_ = col + 1;
  // After the last column the cursor waits to wrap, or has wrapped: its place is not certain.
  if (col_ >= cols_) cursorKnown_ = false;
}

void ScreenWriter::repaint(const RowSource& rows, std::string& out) {
  if (caps_.clearScreen.empty()) {
    std::fill(shown_.begin(), shown_.end(), Paint{kUnknownGlyph, Pen{}});
    known_ = true;
    return;
  }
  // Clear in the colours of most of the blank cells, so that only the rest need be written.
  std::vector<std::pair<Pen, int>> counts;
  for (int r = 0; r < rows_; ++r) {
    rows(r, asked_);
    for (const Paint& p : asked_) {
      if (!erasable(p)) continue;
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](const std::pair<Pen, int>& c) { return c.first == p.pen; });
      if (it == counts.end()) {
        counts.emplace_back(p.pen, 1);
      } else {
        ++it->second;
      }
    }
  }
  Pen clearPen;
  int most = 0;
  for (const auto& [pen, count] : counts) {
    if (count > most) {
      clearPen = pen;
      most = count;
    }
  }
  setPen(clearPen, out);
  out += caps_.clearScreen;
  std::fill(shown_.begin(), shown_.end(), Paint{U' ', clearPen});
  row_ = 0;
  col_ = 0;
  cursorKnown_ = true;
  known_ = true;
}

void ScreenWriter::updateRow(int row, const Paint* want, std::string& out) {
  Paint* have = &shown_[static_cast<std::size_t>(row * cols_)];
  auto same = [&](int i) { return have[i] == want[i] || skipped(row, i); };
  // What writing the changed cells of [from, to) costs, a move of 4 bytes for each gap.
  auto writingCost = [&](int from, int to) {
    std::size_t cost = 0;
    bool gap = false;
    for (int i = from; i < to; ++i) {
      if (same(i)) {
        gap = true;
      } else {
        cost += 1 + (gap ? 4 : 0);
        gap = false;
      }
    }
    return cost;
  };
  int x = 0;
  while (x < cols_ && same(x)) ++x;
  if (x == cols_) return;

  // The blank tail of the row, all in one colour, which one erase to its end can give; and the
  // blank head, which one erase to its start can give.
  int tail = cols_;
  if (!caps_.clearToEnd.empty() && erasable(want[cols_ - 1])) {
    while (tail > 0 && want[tail - 1] == want[cols_ - 1]) --tail;
  }
  int head = 0;
  if (!caps_.clearToStart.empty() && erasable(want[0])) {
    while (head < cols_ && want[head] == want[0]) ++head;
  }
  if (x < head && x < tail) {
    int last = x;
    for (int i = x; i < head; ++i) {
      if (!same(i)) last = i;
    }
    const std::size_t erasing = movement(row, last).size() + penChange(want[0].pen).size() +
                                caps_.clearToStart.size();
    if (erasing < movement(row, x).size() + writingCost(x, last + 1)) {
      moveTo(row, last, out);
      setPen(want[0].pen, out);
      out += caps_.clearToStart;
      for (int i = 0; i <= last; ++i) have[i] = want[0];
      x = last + 1;
    }
  }

  while (x < cols_) {
    if (same(x)) {
      ++x;
      continue;
    }
    if (x >= tail) {
      const std::size_t erasing = caps_.clearToEnd.size() + penChange(want[x].pen).size();
      if (erasing <= writingCost(x, cols_)) {
        // From the cursor, when it already stands in the blank tail before the change.
        if (cursorKnown_ && row_ == row && col_ >= tail && col_ < x) x = col_;
        moveTo(row, x, out);
        setPen(want[x].pen, out);
        out += caps_.clearToEnd;
        for (int i = x; i < cols_; ++i) have[i] = want[x];
        return;
      }
    }
    // A run of blanks inside the row: erased where that and the move past it are cheaper than
    // writing them.
    if (caps_.eraseChars && erasable(want[x])) {
      int n = 1;
      while (x + n < tail && want[x + n] == want[x]) ++n;
      if (n > 4) {
        int after = x + n;
        while (after < cols_ && same(after)) ++after;
        const std::size_t erasing =
            caps_.eraseChars(n).size() + (after < cols_ ? movement(row, x, row, x + n).size() : 0);
        if (erasing < static_cast<std::size_t>(n)) {
          moveTo(row, x, out);
          setPen(want[x].pen, out);
          out += caps_.eraseChars(n);
          for (int i = x; i < x + n; ++i) have[i] = want[x];
          x += n;
          continue;
        }
      }
    }
    moveTo(row, x, out);
    put(row, x, want[x], out);
    ++x;
    // Unchanged cells before the next change: written again when that is cheaper than moving
    // over them.
    while (x < cols_ && x < tail && same(x)) {
      int next = x;
      while (next < cols_ && same(next)) ++next;
      if (next >= cols_) return;
      // The colours of the next change count too: the cells written again may leave the pen
      // that it needs (an alert "*" among normal dots), where the move keeps the one before.
      std::size_t rewriting = 0;
      const Pen saved = pen_;
      const bool savedKnown = penKnown_;
      const std::size_t moving = movement(row, next).size() + penChange(want[next].pen).size();
      for (int i = x; i < next; ++i) {
        rewriting += penChange(want[i].pen).size() + utf8Length(want[i].glyph);
        pen_ = want[i].pen;
        penKnown_ = true;
      }
      rewriting += penChange(want[next].pen).size();
      pen_ = saved;
      penKnown_ = savedKnown;
      if (rewriting > moving) break;
      while (x < next) put(row, x, want[x], out), ++x;
    }
  }
}

void ScreenWriter::updateRows(const std::vector<Paint>& wanted, std::span<const bool> changed,
                              int cursorRow, int cursorCol, bool cursorShown, std::string& out) {
  if (wanted.size() != shown_.size()) return;
  updateRows(
      [&](int row, std::span<Paint> cells) {
        std::copy_n(wanted.begin() + static_cast<std::ptrdiff_t>(row) * cols_, cells.size(),
                    cells.begin());
      },
      changed, cursorRow, cursorCol, cursorShown, out);
}

void ScreenWriter::updateRows(const RowSource& rows, std::span<const bool> changed,
                              int cursorRow, int cursorCol, bool cursorShown, std::string& out) {
  if (rows_ == 0 || cols_ == 0) return;
  if (!cursorShown && cursorShown_ != 0) {
    out += caps_.hideCursor;
    cursorShown_ = 0;
  }
  if (!known_) {
    repaint(rows, out);
    changed = {};
  }
  const bool everyRow = changed.size() != static_cast<std::size_t>(rows_);
  for (int r = 0; r < rows_; ++r) {
    if (!everyRow && !changed[static_cast<std::size_t>(r)]) continue;
    rows(r, asked_);
    updateRow(r, asked_.data(), out);
  }
  if (cursorShown) {
    moveTo(std::clamp(cursorRow, 0, rows_ - 1), std::clamp(cursorCol, 0, cols_ - 1), out);
    if (cursorShown_ != 1) {
      out += cursorSettled_ ? showAgain_ : caps_.showCursor;
      cursorShown_ = 1;
      cursorSettled_ = true;
    }
  }
}

}  // namespace wire
