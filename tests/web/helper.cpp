// What the browser tests need from the native game: the keys with which the winning bot wins the
// sitting of a seed, and the screens of that sitting at every wait for a key, both for the game
// that the browser edition plays at ?seed=N (the sitting of zelmo --seed N).
//
//   zelmo_web_helper bot SEED        {"seed": S, "won": true|false, "keys": "..."}; tries SEED,
//                                    SEED + 1, ... until the bot wins (at most 100 seeds)
//   zelmo_web_helper screens SEED    reads the keys from standard input (ASCII, "\r" for Enter)
//                                    and prints every screen at a wait for a key:
//                                    [{"rows": [25 texts], "attrs": [25 texts],
//                                      "cursor": [row, column] or null when hidden}, ...]
//
// A row's text is its glyphs in UTF-8 as the page shows them; its attributes are one letter
// per cell, "a" + foreground + 16 x blink, followed by one digit per cell for the background.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "console/glyphs.h"
#include "terminals/scripted_terminal.h"
#include "tests/fixture.h"
#include "tests/support/bot.h"

namespace {


std::string json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int bot(std::uint32_t first) {
  for (std::uint32_t seed = first; seed < first + 100; ++seed) {
    const testing_support::BotResult result = testing_support::playSittingToWin(seed);
    if (!result.won) continue;
    std::cout << "{\"seed\": " << seed << ", \"won\": true, \"keys\": " << json(result.keys)
              << "}\n";
    return 0;
  }
  std::cout << "{\"seed\": " << first << ", \"won\": false, \"keys\": \"\"}\n";
  return 1;
}

int screens(std::uint32_t seed) {
  const std::string keys{std::istreambuf_iterator<char>(std::cin), {}};
  testing_support::TempDir dir;
  // The instructions are there, as they are packed with the page.
  std::ifstream help(ZELMO_HELP_FILE, std::ios::binary);
  dir.write("ZELMO.HLP", std::string{std::istreambuf_iterator<char>(help), {}});
  testing_support::SittingGame game(seed, dir.path());
  game.term.type(keys);
  game.term.recordWaits(true);
  // Until the keys run out: the game then waits for the next one, as the page does.
  game.play();
  std::string out = "[";
  bool firstWait = true;
  for (const console::Screen& screen : game.term.waits()) {
    out += firstWait ? "\n" : ",\n";
    firstWait = false;
    std::string rows, attrs;
    for (int r = 1; r <= console::kRows; ++r) {
      std::string text, fg, bg;
      for (int c = 1; c <= console::kCols; ++c) {
        const console::Cell& cell = screen.at(r, c);
        console::appendUtf8(text, console::pcGlyph(cell.ch));
        fg += static_cast<char>('a' + cell.attr.fg + (cell.attr.blink ? 16 : 0));
        bg += static_cast<char>('0' + cell.attr.bg);
      }
      rows += (r > 1 ? ", " : "") + json(text);
      attrs += (r > 1 ? ", " : "") + json(fg + bg);
    }
    out += "{\"rows\": [" + rows + "], \"attrs\": [" + attrs + "], \"cursor\": ";
    out += screen.cursorShown() ? "[" + std::to_string(screen.cursorRow) + ", " +
                                      std::to_string(screen.cursorCol) + "]"
                                : std::string("null");
    out += "}";
  }
  std::cout << out << "\n]\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (std::string(argv[1]) == "bot") return bot(seed);
    if (std::string(argv[1]) == "screens") return screens(seed);
  }
  std::cerr << "usage: zelmo_web_helper bot SEED | screens SEED < keys\n";
  return 2;
}
