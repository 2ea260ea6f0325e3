// The terminal check page names the key that the game took: its character, the key that types
// a control code, or the key that a backend knows by name; what no backend can name is the zero
// character that the game made of it.
#include "console/terminal_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using console::Key;
using console::NamedKey;
using console::Special;

TEST(TerminalCheck, NamesTheKeyTheGameTook) {
  const struct {
    Key key;
    std::string shown;
  } cases[] = {
      {Key::character('a'), "a"},
      {Key::character('2'), "2"},
      {Key::character('~'), "~"},
      {Key::character(130), "\x82"},  // the PC set's character, shown as its glyph
      {Key::character(' '), "Space"},
      {Key::character(13), "Enter"},
      {Key::character(27), "Escape"},
      {Key::character(8), "Backspace"},
      {Key::character(9), "Tab"},
      {Key::character(7), "Ctrl-G"},
      {Key::character(0), "Ctrl-@"},
      {Key::character(28), "Ctrl-\\"},
      {Key::character(31), "Ctrl-_"},
      {Key::special_key(Special::kLeft), "Left"},
      {Key::special_key(Special::kDelete), "Delete"},
      {Key::other(NamedKey::kUp), "Up"},
      {Key::other(NamedKey::kPageUp), "Page Up"},
      {Key::other(NamedKey::kF1), "F1"},
      {Key::other(NamedKey::kF12), "F12"},
      {Key::special_key(Special::kOther), "zero character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const console::Screen page = console::terminalCheckPage(3, c.key, "");
    EXPECT_EQ(page.rowText(24), " Keys received: 3   last: " + c.shown +
                                    std::string(80 - 26 - c.shown.size(), ' '));
  }
  EXPECT_EQ(console::terminalCheckPage(0, Key{}, "").rowText(24),
            " Keys received: 0" + std::string(63, ' '));
}

}  // namespace
