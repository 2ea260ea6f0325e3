// The quick player and the waits of the end-to-end tests.
#include "tests/e2e/flows.h"

#include <cstdlib>
#include <thread>

namespace e2e {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

Capture settle(const Pane& pane, Millis quiet, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Capture last = pane.capture();
  auto since = std::chrono::steady_clock::now();
  for (;;) {
    std::this_thread::sleep_for(25ms);
    Capture now = pane.capture();
    const auto t = std::chrono::steady_clock::now();
    if (!(now == last)) {
      last = now;
      since = t;
    } else if (t - since >= quiet || t > deadline) {
      return last;
    }
  }
}

bool waitForFirstKey(const Pane& pane) {
  if (!pane.waitForText(kWelcome)) return false;
  settle(pane);
  return true;
}

std::string lastLine(const Capture& c) {
  for (int r = c.rows(); r >= 1; --r) {
    std::string line = c.row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) return line;
  }
  return "";
}

int count(const Capture& c, std::string_view text) {
  const std::string all = c.text();
  int n = 0;
  for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
  return n;
}

std::string answerFor(const Capture& c, const Answers& answers) {
  const std::string last = lastLine(c);
  auto yesNo = [](bool yes) { return std::string(yes ? "y" : "n"); };
  if (endsWith(last, "Do you wish to play again (Y or N)")) return yesNo(answers.playAgain);
  if (last.find("Hit Anything to Continue") != std::string::npos) return " ";
  if (endsWith(last, "What level of difficulty would you prefer")) return "0";
  if (last.find("Please give your initials") != std::string::npos) return "Z\r";
  if (endsWith(last, "receive instructions (Y or N)")) return yesNo(answers.instructions);
  if (endsWith(last, "deflector screens (Y or N)")) return yesNo(answers.screens);
  if (endsWith(last, "(Y or N)")) return "n";
  return "";
}

std::string quickAnswer(const Capture& c) {
  if (std::string key = answerFor(c, {}); !key.empty()) return key;
  // After the self-destruct the losing page follows by itself.
  if (c.contains("Self Distruct sequence engaged")) return "";
  if (c.rows() >= 15 && c.cols() >= 17 && c.cell(15, 17).glyph == "*") return "1";
  return "";
}

std::optional<int> playToEnd(const Pane& pane, Millis timeout,
                             const std::function<void(const Capture&)>& atEveryKey) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto status = pane.waitForExit(0ms)) return status;
    const Capture c = settle(pane);
    if (auto status = pane.waitForExit(0ms)) return status;
    const std::string key = quickAnswer(c);
    if (key.empty()) {
      std::this_thread::sleep_for(100ms);
      continue;
    }
    if (atEveryKey) atEveryKey(c);
    pane.type(key);
    pane.waitUntil([&](const Capture& now) { return !(now == c) || pane.waitForExit(0ms); });
  }
  return pane.waitForExit(0ms);
}

bool reachYesNoQuestion(const Pane& pane) {
  for (int step = 0; step < 10; ++step) {
    const Capture c = settle(pane);
    if (endsWith(lastLine(c), "(Y or N)")) return true;
    const std::string key = quickAnswer(c);
    if (key.empty()) return false;
    pane.type(key);
    pane.waitUntil([&](const Capture& now) { return !(now == c); });
  }
  return false;
}

bool atCommandPrompt(const Capture& c) {
  return c.rows() >= 15 && c.cols() >= 80 && c.text(15, 9, 9) == "COMMAND:*";
}

bool reachBridge(const Pane& pane, const Answers& answers, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The prompt is the last thing drawn before the bridge waits, so the bridge needs no
    // settling; nor would it settle where the terminal cannot blink and the condition blinks.
    if (atCommandPrompt(pane.capture())) return true;
    const Capture c = settle(pane);
    if (atCommandPrompt(c)) return true;
    const std::string key = answerFor(c, answers);
    if (key.empty()) {
      std::this_thread::sleep_for(100ms);
      continue;
    }
    pane.type(key);
    pane.waitUntil([&](const Capture& now) { return !(now == c); });
  }
  return false;
}

namespace {

int numberAt(const Capture& c, int row, int col, int length) {
  return std::atoi(c.text(row, col, length).c_str());
}

}  // namespace

Figures readFigures(const Capture& c) {
  Figures f;
  f.cruisersLeft = numberAt(c, 3, 15, 3);
  f.torpedoes = numberAt(c, 3, 48, 3);
  f.energy = numberAt(c, 4, 46, 5);
  f.stardate = numberAt(c, 5, 11, 4);
  f.condition = c.text(5, 29, 6);
  f.quadRow = numberAt(c, 5, 48, 1);
  f.quadCol = numberAt(c, 5, 52, 1);
  f.shipRow = numberAt(c, 6, 48, 1);
  f.shipCol = numberAt(c, 6, 52, 1);
  f.prevRow = numberAt(c, 7, 48, 1);
  f.prevCol = numberAt(c, 7, 52, 1);
  return f;
}

std::string sectorGlyph(const Capture& c, int row, int col) {
  return c.cell(row + 5, 2 * col + 4).glyph;
}

int countSectors(const Capture& c, std::string_view glyph) {
  int n = 0;
  for (int r = 1; r <= 8; ++r) {
    for (int col = 1; col <= 8; ++col) n += sectorGlyph(c, r, col) == glyph ? 1 : 0;
  }
  return n;
}

std::optional<Capture> moveOneSector(const Pane& pane, const Figures& was, bool redo) {
  const char* course = was.shipRow < 8 ? "7" : "3";  // down, or up from the bottom row
  pane.type("0");
  // A fresh prompt: the key echoed, the prompt of an earlier move wiped and asked anew.
  if (!pane.waitUntil([](const Capture& c) {
        return c.text(15, 17, 1) == "0" && c.text(15, 24, 16) == "Enter Course ?  ";
      }))
    return std::nullopt;
  if (redo) {
    // A number followed by a letter is refused: the row below the answer is skipped, the
    // refusal stands on the next and the prompt again below it.
    pane.type("3x");
    pane.press("Enter");
    if (!pane.waitUntil([](const Capture& c) {
          return c.text(17, 1, 15) == "Redo from start" && c.text(18, 1, 15) == "Enter Course ? ";
        }))
      return std::nullopt;
  }
  pane.type(course);
  pane.press("Enter");
  if (!pane.waitUntil([](const Capture& c) { return c.text(16, 24, 15) == "      Warp   ? "; }))
    return std::nullopt;
  pane.type("0.125");  // warp 1/8: one step
  pane.press("Enter");
  // The prompt comes back when the turn has ended. On the way the cruisers' fire may ask
  // whether to re-energize the deflector screens.
  bool declined = false;
  const bool back = pane.waitUntil([&](const Capture& c) {
    if (!declined && c.text(16, 24, 26) == "Do you wish to renergize: ") {
      pane.type("n");  // answered from inside the wait: the question may come or not
      declined = true;
      return false;
    }
    return c.text(15, 17, 1) == "*";
  });
  if (!back) return std::nullopt;
  // The page is drawn in one go, but a capture may catch the terminal halfway through it.
  return settle(pane);
}

}  // namespace e2e
