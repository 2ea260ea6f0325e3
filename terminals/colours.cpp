// The choice of the terminal's colours and the words for it.
#include "terminals/colours.h"

namespace terminals {

// The match is exact and case-sensitive, so "PC" or an empty value gives nullopt; kDetect is never
// returned, as it stands for no option at all.
std::optional<ColourRequest> colourRequestOf(std::string_view value) {
  if (value == "pc") return ColourRequest::kPc;
  if (value == "terminal") return ColourRequest::kTerminal;
  return std::nullopt;
}

Colours chooseColours(const ColourSignals& s) {
  if (!s.noColor.empty()) return Colours::kNone;
  switch (s.request) {
    case ColourRequest::kPc:
      // Taken on the player's word: neither the description nor COLORTERM is consulted, unlike the
      // terminal request below, which falls to kNone without described colours.
      return Colours::kPc;
    case ColourRequest::kTerminal:
      return s.describedColours ? Colours::kTerminal : Colours::kNone;
    case ColourRequest::kDetect:
      break;
  }
  // One sign is enough, so COLORTERM=truecolor gives kPc even when describedColours is false.
  if (s.colorTerm == "truecolor" || s.colorTerm == "24bit" || s.describedDirect) {
    return Colours::kPc;
  }
  return s.describedColours ? Colours::kTerminal : Colours::kNone;
}

// Pass the signals that chooseColours was given: the reasons in the text are worked out from them
// again, not from `colours`.
std::string colourDescription(Colours colours, int count, const ColourSignals& s) {
  switch (colours) {
    case Colours::kPc:
      return s.request == ColourRequest::kPc
                 ? "Colours: the PC's own (24-bit), as --colors=pc asks."
                 : "Colours: the PC's own (24-bit); --colors=terminal for the terminal's own.";
    case Colours::kTerminal: {
      const std::string which =
          count >= 16 ? "Colours: the terminal's 16" : "Colours: the terminal's 8, bright ones bold";
      return which + (s.request == ColourRequest::kTerminal
                          ? ", as --colors=terminal asks."
                          : "; --colors=pc for the PC's own.");
    }
    case Colours::kNone:
      break;
  }
  // kNone has two causes, and noColor tells them apart.
  return !s.noColor.empty() ? "Colours: none (NO_COLOR is set)."
                            : "Colours: none (the terminal has none).";
}

}  // namespace terminals
