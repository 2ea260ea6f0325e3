// Scripted keys for tests and headless play.
#include "terminals/scripted_terminal.h"

namespace terminals {

ScriptedTerminal& ScriptedTerminal::type(std::string_view keys) {
  for (char c : keys) keys_.push_back({Key::character(static_cast<unsigned char>(c))});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::press(Key key) {
  keys_.push_back({key});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::typeAhead(std::string_view keys) {
  for (char c : keys) keys_.push_back({Key::character(static_cast<unsigned char>(c)), true});
  return *this;
}

// Stops at the first key that was not typed ahead, so keys typed ahead behind it stay:
// typeAhead("a").type("b").typeAhead("c") keeps b and c.
void ScriptedTerminal::dropTypedKeys() {
  while (!keys_.empty() && keys_.front().ahead) keys_.pop_front();
}

Key ScriptedTerminal::waitKey() {
  if (record_) waits_.push_back(last_);
  // The hook runs before the queue is checked, so it can still feed a key to a script that has run
  // out.
  if (hook_) hook_(last_);
  if (keys_.empty() && hangUp_) throw SessionEnded("the terminal has gone", 1, 0, false, true);
  if (keys_.empty()) throw ScriptExhausted();
  const Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

}  // namespace terminals
