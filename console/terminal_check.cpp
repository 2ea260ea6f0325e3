// The terminal check page, built cell by cell so that it can show codes (control codes
// included) that the console's printing rules would act on instead.
#include "console/terminal_check.h"

#include <string>
#include <string_view>

namespace console {

namespace {

// Composes the whole check page in memory as a Screen and returns it; reading keys and drawing are
// left to the caller. The page depends only on the key count, the last key and the colours line
// passed in, so each call starts from blank cells and keeps nothing between calls. Text goes
// through one clipping writer, while the character table stores its codes straight into cells. The
// key description feeds the bottom row.
constexpr Attr kNormal{7, 1, false};
constexpr Attr kAlert{15, 1, false};
constexpr Attr kDanger{7, 4, true};

// Text that passes column kCols is cut off, not wrapped to the next row. The row is not checked,
// so callers must pass a valid one.
void put(Screen& s, int row, int col, std::string_view text, Attr attr) {
  for (char c : text) {
    if (col > kCols) return;
    s.at(row, col++) = Cell{static_cast<unsigned char>(c), attr};
  }
}

// Pads to two places, 7 giving " 7" and 12 giving "12", so that the colour labels keep equal
// width.
std::string twoDigits(int n) { return (n < 10 ? " " : "") + std::to_string(n); }

}  // namespace

std::string describeKey(const Key& key) {
  switch (key.special) {
    case Special::kNone:
      break;
    case Special::kLeft:
      return std::string(keyName(NamedKey::kLeft));
    case Special::kRight:
      return std::string(keyName(NamedKey::kRight));
    case Special::kHome:
      return std::string(keyName(NamedKey::kHome));
    case Special::kEnd:
      return std::string(keyName(NamedKey::kEnd));
    case Special::kInsert:
      return std::string(keyName(NamedKey::kInsert));
    case Special::kDelete:
      return std::string(keyName(NamedKey::kDelete));
    case Special::kOther:
      if (key.named != NamedKey::kOther) return std::string(keyName(key.named));
      return "zero character";
  }
  // Codes 8, 9, 13 and 27 must be caught here, or the control rule below would name them Ctrl-H,
  // Ctrl-I, Ctrl-M and Ctrl-[. That rule adds the code to '@' (64): 7 gives 71, "Ctrl-G".
  switch (key.code) {
    case 8:
      return std::string(keyName(NamedKey::kBackspace));
    case 9:
      return "Tab";
    case 13:
      return std::string(keyName(NamedKey::kEnter));
    case 27:
      return "Escape";
    case 32:
      return "Space";
    case 127:
      return "Ctrl-?";
    default:
      break;
  }
  // The other control codes by the key that types them; every other code is its character of
  // the PC set, shown as the page shows that set.
  if (key.code < 32) return std::string("Ctrl-") + static_cast<char>('@' + key.code);
  return std::string(1, static_cast<char>(key.code));
}

Screen terminalCheckPage(int keys, const Key& last, std::string_view colours) {
  Screen s;
  for (int r = 1; r <= kWorkRows; ++r) {
    for (int c = 1; c <= kCols; ++c) s.at(r, c) = Cell{' ', kNormal};
  }
  s.border = 1;
  s.cursorVisible = false;
  put(s, 1, 2, "Zelmo terminal check", kAlert);
  put(s, 1, 24, "- the colours and characters as the game draws them", kNormal);
  put(s, 2, 2, colours, kNormal);

  put(s, 3, 2, "Foreground colours 0 to 15 on black, then on blue:", kNormal);
  // Each label fills four cells and the step is four, so the swatches touch; colour 15 takes
  // columns 63 to 66.
  for (int fg = 0; fg < 16; ++fg) {
    const std::string label = twoDigits(fg) + " ";
    put(s, 4, 3 + 4 * fg, " " + label, Attr{static_cast<std::uint8_t>(fg), 0, false});
    put(s, 5, 3 + 4 * fg, " " + label, Attr{static_cast<std::uint8_t>(fg), 1, false});
  }
  put(s, 7, 2, "Background colours 0 to 7:", kNormal);
  for (int bg = 0; bg < 8; ++bg) {
    // Background 7 gets a black digit, since bright white would hardly show on light grey.
    const std::uint8_t fg = bg == 7 ? 0 : 15;
    put(s, 8, 3 + 8 * bg, "   " + std::to_string(bg) + "   ",
        Attr{fg, static_cast<std::uint8_t>(bg), false});
  }
  put(s, 10, 2, "The game's colours: normal, alert, and danger, which blinks:", kNormal);
  put(s, 11, 3, "normal", kNormal);
  put(s, 11, 11, "alert", kAlert);
  put(s, 11, 18, "DANGER", kDanger);

  put(s, 13, 2, "The PC character set, codes 0 to 255 (0 shows as a blank):", kNormal);
  for (int row = 0; row < 8; ++row) {
    const int first = 32 * row;
    // Right-aligns the row's first code in three places: "  0", " 32", "128".
    put(s, 14 + row, 2, (first < 100 ? first < 10 ? "  " : " " : "") + std::to_string(first),
        kNormal);
    for (int k = 0; k < 32; ++k) {
      // Every second column is used, leaving a blank between glyphs; the last cell is code 224 +
      // 31 = 255 at row 21, column 69.
      s.at(14 + row, 7 + 2 * k) = Cell{static_cast<unsigned char>(first + k), kAlert};
    }
  }
  put(s, 22, 2, "The margin around the screen, if any, shows the border colour (blue).", kNormal);
  put(s, 23, 2, "Press keys to see what the game receives; Enter ends the check.", kNormal);
  std::string received = "Keys received: " + std::to_string(keys);
  // With no keys yet, last is not looked at, so its value does not matter.
  if (keys > 0) received += "   last: " + describeKey(last);
  put(s, 24, 2, received, kAlert);
  return s;
}

}  // namespace console
