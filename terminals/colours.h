// Which colours a terminal is drawn in: the PC's own as 24-bit colours where the terminal takes
// them, else the terminal's own sixteen (or eight, the bright ones bold), else none. The choice
// is pure, from what the player asked (--colors), the environment and the terminal's
// description, so that every combination can be tried without a terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace terminals {

// --colors: detect (no option), pc or terminal.
enum class ColourRequest { kDetect, kPc, kTerminal };

// The option's value, or nothing for a value that is neither.
std::optional<ColourRequest> colourRequestOf(std::string_view value);

enum class Colours {
  kNone,      // no colours: the player set NO_COLOR, or the terminal has none
  kTerminal,  // the terminal's own palette, through its description
  kPc,        // the PC's sixteen exactly, as 24-bit SGR colours
};

// What decides the colours.
struct ColourSignals {
  ColourRequest request = ColourRequest::kDetect;
  std::string_view noColor = {};    // NO_COLOR: any value but the empty one means no colours
  std::string_view colorTerm = {};  // COLORTERM: "truecolor" or "24bit" says 24-bit colour
  bool describedColours = false;    // the description sets foreground and background colours
  bool describedDirect = false;     // the description has RGB or Tc: it takes 24-bit colour
};

// NO_COLOR wins over everything; then --colors; then the terminal's word.
Colours chooseColours(const ColourSignals& signals);

// The line of the terminal check page that says which colours are in use: `colours` of
// `count` (16, or 8 with the bright ones drawn bold), for `signals`.
std::string colourDescription(Colours colours, int count, const ColourSignals& signals);

}  // namespace terminals
