// Which colours the terminal is drawn in: NO_COLOR wins over everything, then --colors, then what
// the terminal says it takes; the check page says which in one line; and the PC's colours are
// the page's, value for value.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "console/palette.h"
#include "console/terminal_check.h"
#include "terminals/colours.h"

namespace {

using terminals::ColourRequest;
using terminals::Colours;
using terminals::ColourSignals;

TEST(Colours, NoColorWinsThenTheOptionThenWhatTheTerminalSays) {
  const struct {
    ColourSignals signals;
    Colours chosen;
  } cases[] = {
      {{}, Colours::kNone},
      {{.describedColours = true}, Colours::kTerminal},
      {{.colorTerm = "truecolor", .describedColours = true}, Colours::kPc},
      {{.colorTerm = "24bit", .describedColours = true}, Colours::kPc},
      {{.colorTerm = "truecolor"}, Colours::kPc},
      {{.describedColours = true, .describedDirect = true}, Colours::kPc},
      // Only those two words say 24-bit colour.
      {{.colorTerm = "yes", .describedColours = true}, Colours::kTerminal},
      {{.colorTerm = "TrueColor", .describedColours = true}, Colours::kTerminal},
      // The option overrides the terminal's word either way.
      {{.request = ColourRequest::kPc, .describedColours = true}, Colours::kPc},
      {{.request = ColourRequest::kPc}, Colours::kPc},
      {{.request = ColourRequest::kTerminal, .colorTerm = "truecolor", .describedColours = true,
        .describedDirect = true},
       Colours::kTerminal},
      {{.request = ColourRequest::kTerminal, .colorTerm = "truecolor"}, Colours::kNone},
      // NO_COLOR, when not empty, over both.
      {{.noColor = "1", .colorTerm = "truecolor", .describedColours = true}, Colours::kNone},
      {{.request = ColourRequest::kPc, .noColor = "yes"}, Colours::kNone},
      {{.request = ColourRequest::kTerminal, .noColor = "0", .describedColours = true},
       Colours::kNone},
      {{.noColor = "", .colorTerm = "truecolor"}, Colours::kPc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "request " << static_cast<int>(c.signals.request) << ", NO_COLOR '"
                 << c.signals.noColor << "', COLORTERM '" << c.signals.colorTerm << "', colours "
                 << c.signals.describedColours << ", direct " << c.signals.describedDirect);
    EXPECT_EQ(terminals::chooseColours(c.signals), c.chosen);
  }
}

// Every line that the check page can show fits its row whole.
TEST(Colours, TheCheckPageSaysWhichInOneLine) {
  const struct {
    Colours colours;
    int count;
    ColourSignals signals;
    const char* line;
  } cases[] = {
      {Colours::kPc, 16, {.colorTerm = "truecolor"},
       "Colours: the PC's own (24-bit); --colors=terminal for the terminal's own."},
      {Colours::kPc, 16, {.request = ColourRequest::kPc},
       "Colours: the PC's own (24-bit), as --colors=pc asks."},
      {Colours::kTerminal, 16, {}, "Colours: the terminal's 16; --colors=pc for the PC's own."},
      {Colours::kTerminal, 8, {},
       "Colours: the terminal's 8, bright ones bold; --colors=pc for the PC's own."},
      {Colours::kTerminal, 16, {.request = ColourRequest::kTerminal},
       "Colours: the terminal's 16, as --colors=terminal asks."},
      {Colours::kNone, 8, {.noColor = "1"}, "Colours: none (NO_COLOR is set)."},
      {Colours::kNone, 8, {}, "Colours: none (the terminal has none)."},
  };
  for (const auto& c : cases) {
    const std::string line = terminals::colourDescription(c.colours, c.count, c.signals);
    EXPECT_EQ(line, c.line);
    const console::Screen page = console::terminalCheckPage(0, console::Key{}, line);
    EXPECT_EQ(page.rowText(2), " " + line + std::string(79 - line.size(), ' ')) << line;
  }
}

// The page states the colours in its style sheet; they must be the ones the terminal draws.
TEST(PcColours, AreThePagesOwn) {
  std::ifstream in(std::string(ZELMO_SOURCE_DIR) + "/web/page/index.html");
  ASSERT_TRUE(in) << "web/page/index.html";
  std::ostringstream text;
  text << in.rdbuf();
  const std::string page = text.str();
  const std::regex colour("--c([0-9]+): *#([0-9A-Fa-f]{6});");
  int found = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), colour);
       it != std::sregex_iterator(); ++it) {
    const int number = std::stoi((*it)[1].str());
    ASSERT_LT(number, 16);
    EXPECT_EQ(std::stoul((*it)[2].str(), nullptr, 16), console::kPcColours[number])
        << "colour " << number;
    ++found;
  }
  EXPECT_EQ(found, 16);
}

}  // namespace
