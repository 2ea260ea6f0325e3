// What the end-to-end tests know of the game itself: its welcome text, waiting for it to settle
// at a key, and a player who answers every question the quickest way to the end of the program
// (no instructions, no screens, level 0, self-destruct, no second game).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tests/e2e/pane.h"

namespace e2e {

inline constexpr std::string_view kWelcome = "     Welcome to Zelmo 1.2";

// The screen once it has stopped changing for `quiet` (the game waits for a key).
Capture settle(const Pane& pane, Millis quiet = 300ms, Millis timeout = 10s);
// The game has started and waits for its first key.
bool waitForFirstKey(const Pane& pane);

// The last row that is not blank, without its trailing blanks.
std::string lastLine(const Capture& c);
int count(const Capture& c, std::string_view text);

// The key the quick player gives to what the screen asks; empty when nothing is asked yet.
std::string quickAnswer(const Capture& c);
// Plays on with quick answers until the program ends; its exit status. `atEveryKey` sees the
// screen each time the game waits for a key, before the answer goes in.
std::optional<int> playToEnd(const Pane& pane, Millis timeout = 60s,
                             const std::function<void(const Capture&)>& atEveryKey = {});
// Answers with quick keys until a "(Y or N)" question waits on the last line.
bool reachYesNoQuestion(const Pane& pane);

}  // namespace e2e
