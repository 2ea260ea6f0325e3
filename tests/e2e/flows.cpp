// The quick player and the waits of the end-to-end tests.
#include "tests/e2e/flows.h"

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

std::string quickAnswer(const Capture& c) {
  const std::string last = lastLine(c);
  if (endsWith(last, "Do you wish to play again (Y or N)")) return "n";
  if (last.find("Hit Anything to Continue") != std::string::npos) return " ";
  if (endsWith(last, "What level of difficulty would you prefer")) return "0";
  if (last.find("Please give your initials") != std::string::npos) return "Z\r";
  if (endsWith(last, "(Y or N)")) return "n";  // instructions, deflector screens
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

}  // namespace e2e
