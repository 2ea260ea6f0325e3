// Keys in a real terminal, as the game receives them: read on the terminal check page, which
// shows what each key delivered and how many keys came, at a question of the game, during the
// pause before the losing page, pasted into a prompt by the ten thousand, and random bytes by
// the hundred thousand.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/e2e/flows.h"
#include "tests/e2e/pane.h"

namespace {

using namespace e2e;

class KeysTest : public PaneTest {};

struct KeyCase {
  const char* key;  // a tmux key name, or the text to type when `literal`
  bool literal;
  const char* received;  // what the check page shows
};

// Test names and CTest's listing cannot hold a backslash.
std::string keyName(const KeyCase& c) {
  const std::string key = c.key;
  return key == "C-\\" ? "C-backslash" : key;
}

void PrintTo(const KeyCase& c, std::ostream* os) { *os << keyName(c); }

class EachKey : public KeysTest, public ::testing::WithParamInterface<KeyCase> {};

// Every key arrives as exactly one key, named as the game took it: its character, the key that
// types a control code, the key by its name, or the zero character for a key that no name
// reaches (a sequence that curses does not know, Alt with a key, a character outside the PC set).
TEST_P(EachKey, ArrivesAsOneKey) {
  Start start;
  start.args = {"--check-terminal"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText("Keys received: 0"));
  if (GetParam().literal) {
    pane.type(GetParam().key);
  } else {
    pane.press(GetParam().key);
  }
  const std::string expected = std::string("Keys received: 1   last: ") + GetParam().received;
  ASSERT_TRUE(pane.waitForText(expected)) << pane.capture().row(24);
  EXPECT_NE(settle(pane).row(24).find(expected), std::string::npos) << "the key came in pieces";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EachKey,
    ::testing::Values(
        KeyCase{"Left", false, "Left "}, KeyCase{"Right", false, "Right "},
        KeyCase{"Home", false, "Home "}, KeyCase{"End", false, "End "},
        KeyCase{"IC", false, "Insert "}, KeyCase{"DC", false, "Delete "},
        KeyCase{"Up", false, "Up "}, KeyCase{"Down", false, "Down "},
        KeyCase{"PPage", false, "Page Up "}, KeyCase{"NPage", false, "Page Down "},
        KeyCase{"F1", false, "F1 "}, KeyCase{"F12", false, "F12 "},
        KeyCase{"C-Right", false, "zero character "}, KeyCase{"M-x", false, "zero character "},
        KeyCase{"Escape", false, "Escape "}, KeyCase{"BSpace", false, "Backspace "},
        KeyCase{"Tab", false, "Tab "},
        KeyCase{"C-g", false, "Ctrl-G "}, KeyCase{"C-l", false, "Ctrl-L "},
        KeyCase{"C-s", false, "Ctrl-S "}, KeyCase{"C-q", false, "Ctrl-Q "},
        KeyCase{"C-\\", false, "Ctrl-\\ "}, KeyCase{"x", true, "x "},
        KeyCase{"\u00E9", true, "\u00E9 "}, KeyCase{"\u20AC", true, "zero character "}),
    [](const auto& param) {
      if (param.param.literal) return "Typed" + std::to_string(param.index);
      std::string name = keyName(param.param);
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST_F(KeysTest, EscapeAnswersAtOnce) {
  Start start;
  start.args = {"--check-terminal"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText("Keys received: 0"));
  const auto pressed = std::chrono::steady_clock::now();
  pane.press("Escape");
  ASSERT_TRUE(pane.waitForText("Keys received: 1   last: Escape"));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 400ms);
}

// Bytes that are no character (not UTF-8) are keys all the same: each broken sequence is one
// zero character, whether its bytes come apart or together, and the key after it comes through.
TEST_F(KeysTest, BrokenCharactersAreRefusedKeysAndTakeNothingWithThem) {
  Start start;
  start.args = {"--check-terminal"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText("Keys received: 0"));
  for (int i = 1; i <= 3; ++i) {
    pane.paste("\xE9");
    ASSERT_TRUE(pane.waitForText("Keys received: " + std::to_string(i) + "   last: zero character"))
        << pane.capture().row(24);
  }
  pane.type("2");
  ASSERT_TRUE(pane.waitForText("Keys received: 4   last: 2")) << pane.capture().row(24);
  pane.paste("\xE9" "2");
  ASSERT_TRUE(pane.waitForText("Keys received: 6   last: 2")) << pane.capture().row(24);
  pane.paste("\xE9\xE9\xE9" "2\xE2\x96\x91");  // three broken, a digit, a whole PC glyph
  ASSERT_TRUE(pane.waitForText("Keys received: 11   last: \u2591")) << pane.capture().row(24);
  EXPECT_FALSE(pane.waitForExit(0ms));
}

// 100 KB of random bytes, as line noise or a cat on the keyboard sends them, in runs of a few
// thousand: the game takes every byte as a key, plays or refuses it, and still answers at the
// end. Only the bytes that end or suspend the program on purpose are left out: Ctrl-C (the
// break key) and Ctrl-Z (suspend), and "N" and "n", the answer that ends the program at the
// play-again question, which random keys reach again and again ("1" is self-destruct). Every
// other control byte is a plain key in the terminal's raw mode: Ctrl-D is no end of input,
// Ctrl-\ no quit signal, Ctrl-S no stop. No other bytes make one of those four: a longer form
// of a plain character (C1 8E for "N") is a broken character.
TEST_F(KeysTest, RandomBytesAreKeysAndNeverEndTheProgram) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  std::mt19937 random(16);
  std::string noise;
  constexpr std::size_t kNoise = 100 * 1024;
  while (noise.size() < kNoise) {
    const char b = static_cast<char>(random() & 0xFF);
    if (b != '\x03' && b != '\x1A' && b != 'N' && b != 'n') noise += b;
  }
  constexpr std::size_t kRun = 2048;
  for (std::size_t at = 0; at < noise.size(); at += kRun) {
    pane.paste(noise.substr(at, kRun));
    std::this_thread::sleep_for(std::chrono::milliseconds(at % 7 * 5));
    ASSERT_FALSE(pane.waitForExit(0ms)) << "ended after " << at + kRun << " bytes:\n"
                                        << pane.capture().text();
  }
  // Whatever the noise left asked, answered the quickest way to the end of the program: a
  // number or a line is answered "1", a command is self-destruct, the play-again question "n".
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  while (std::chrono::steady_clock::now() < deadline) {
    const Capture c = settle(pane);
    ASSERT_FALSE(pane.waitForExit(0ms)) << "ended by the noise:\n" << c.text();
    std::string key = quickAnswer(c);
    if (key == "n" && lastLine(c).find("play again") != std::string::npos) {
      pane.type(key);
      EXPECT_EQ(pane.waitForExit(), 0) << pane.capture().text();
      return;
    }
    if (key.empty() && !c.contains("Self Distruct sequence engaged")) key = "1\r";
    if (!key.empty()) pane.type(key);
    pane.waitUntil([&](const Capture& now) { return !(now == c); }, 2s);
  }
  FAIL() << "the game did not come to its end:\n" << pane.capture().text();
}

TEST_F(KeysTest, EnterEndsTheCheckPage) {
  Start start;
  start.args = {"--check-terminal"};
  Pane pane(start);
  ASSERT_TRUE(pane.waitForText("Keys received: 0"));
  pane.press("Enter");
  EXPECT_EQ(pane.waitForExit(), 0);
  EXPECT_EQ(pane.settingsAfter(), pane.settingsBefore());
}

// The column right after the "(Y or N) " question on the last line, where the answer is echoed.
std::pair<int, int> answerCell(const Capture& c) {
  for (int r = c.rows(); r >= 1; --r) {
    const std::size_t at = c.row(r).rfind("(Y or N) ");
    if (at != std::string::npos) return {r, static_cast<int>(at) + 10};
  }
  return {0, 0};
}

// Echoed at a question, a control key shows its PC glyph or acts: Ctrl+L clears the screen and
// Ctrl+G rings the terminal's bell.
TEST_F(KeysTest, ControlKeysEchoedAtAQuestionShowAGlyphOrAct) {
  {
    Pane pane;
    ASSERT_TRUE(waitForFirstKey(pane));
    ASSERT_TRUE(reachYesNoQuestion(pane));
    const auto [r, col] = answerCell(pane.capture());
    ASSERT_NE(r, 0);
    pane.press("C-a");
    EXPECT_TRUE(pane.waitUntil([&](const Capture& c) { return c.cell(r, col).glyph == "\u263A"; }))
        << pane.capture().text();
  }
  {
    Pane pane;
    ASSERT_TRUE(waitForFirstKey(pane));
    ASSERT_TRUE(reachYesNoQuestion(pane));
    pane.press("C-l");
    EXPECT_TRUE(pane.waitUntil([](const Capture& c) {
      return !c.contains("Welcome to Zelmo") && c.cell(1, 1).bg == kSgrBlue;
    })) << pane.capture().text();
  }
  {
    Pane pane;
    ASSERT_TRUE(waitForFirstKey(pane));
    ASSERT_TRUE(reachYesNoQuestion(pane));
    EXPECT_EQ(pane.format("#{window_bell_flag}"), "0");
    pane.press("C-g");
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (pane.format("#{window_bell_flag}") != "1" &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(25ms);
    }
    EXPECT_EQ(pane.format("#{window_bell_flag}"), "1");
  }
}

// Self-destruct from the bridge; true once its message is on the screen, when the second of
// the pause before the losing page has begun.
bool selfDestructPauseBegun(const Pane& pane) {
  pane.type("1");
  return pane.waitUntil(
      [](const Capture& c) { return c.text(2, 6, 30) == "Self Distruct sequence engaged"; });
}

// The pause is there for the player to see the ship go down: keys typed meanwhile answer
// neither the losing page nor the question after it.
TEST_F(KeysTest, KeysTypedDuringThePauseBeforeTheLosingPageAnswerNothing) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  ASSERT_TRUE(selfDestructPauseBegun(pane)) << pane.capture().text();
  pane.type(" n");
  ASSERT_TRUE(pane.waitForText("The Farstrider has been destroyed!!")) << pane.capture().text();
  EXPECT_FALSE(pane.waitForExit(1s));
  const Capture lost = pane.capture();
  EXPECT_TRUE(lost.contains("Hit Anything to Continue")) << lost.text();
  EXPECT_FALSE(lost.contains("TOP 10")) << lost.text();
  pane.type(" ");
  ASSERT_TRUE(pane.waitForText("Do you wish to play again (Y or N)")) << pane.capture().text();
  pane.type("n");
  EXPECT_EQ(pane.waitForExit(), 0);
}

// Ctrl-C in the middle of that pause ends the program there and then, the bridge left on the
// terminal.
TEST_F(KeysTest, CtrlCDuringThePauseBeforeTheLosingPageEndsTheProgramAtOnce) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  const int pid = pane.gamePid();
  ASSERT_NE(pid, 0);
  ASSERT_TRUE(selfDestructPauseBegun(pane)) << pane.capture().text();
  const auto pressed = std::chrono::steady_clock::now();
  pane.press("C-c");
  ASSERT_TRUE(waitGone(pid));
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 400ms);
  EXPECT_EQ(pane.waitForExit(), 130);
  EXPECT_TRUE(pane.waitForText("Self Distruct sequence engaged")) << pane.capture().text();
  EXPECT_FALSE(pane.capture().contains("has been destroyed")) << pane.capture().text();
}

// 50,000 characters pasted at the course prompt: the line takes the 255 that fit, the rest
// only beeps, and Enter refuses the answer as it refuses any that is no number, at once. The
// benchmark holds the program to half a second for this; the sanitizers of the tests' build
// about double that.
TEST_F(KeysTest, AHugePasteIntoAPromptIsTakenAtOnce) {
  Pane pane;
  ASSERT_TRUE(waitForFirstKey(pane));
  ASSERT_TRUE(reachBridge(pane)) << pane.capture().text();
  pane.type("0");
  ASSERT_TRUE(pane.waitForText("Enter Course ? ")) << pane.capture().text();
  const auto pasted = std::chrono::steady_clock::now();
  pane.paste(std::string(50000, 'x'));
  pane.press("Enter");
  ASSERT_TRUE(pane.waitForText("Redo from start")) << pane.capture().text();
  EXPECT_LT(std::chrono::steady_clock::now() - pasted, 1500ms);
  const Capture c = settle(pane);
  EXPECT_EQ(count(c, "x"), 255) << c.text();
  int redo = 0;
  for (int r = 1; r <= c.rows(); ++r) {
    if (c.row(r).rfind("Redo from start", 0) == 0) redo = r;
  }
  ASSERT_NE(redo, 0) << c.text();
  EXPECT_EQ(c.text(redo + 1, 1, 15), "Enter Course ? ") << c.text();
}

}  // namespace
