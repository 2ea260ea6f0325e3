// The random player.
#include "tests/support/random_player.h"

#include <random>
#include <string_view>

#include "driver/driver.h"
#include "saved/saved_game.h"
#include "tests/fixture.h"

namespace testing_support {

namespace {

// A game that has not ended after this many commands is ended by self-destruct.
constexpr int kCommandLimit = 250;

// Every choice draws from the one generator, so a seed repeats its keys only while the calls to
// below keep their number and order; one extra draw changes all later keys.
class Keys {
 public:
  explicit Keys(std::uint64_t seed) : rng_(seed) {}

  // Gives 0 to n - 1; n must be above zero, since the remainder is taken by it.
  int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }

  // Any key a player could press: mostly the answers the game expects, but also everything
  // else a keyboard gives.
  void anyKey(terminals::ScriptedTerminal& term) {
    // A hex escape takes in every hex digit that follows it, so the digits stand before the
    // escapes and a comma closes the last one.
    static constexpr std::string_view kKeys = "YyNn0123456789 x\r\x1b\x07\x0c\x09,\"";
    const int pick = below(100);
    if (pick < 5) {
      term.press(static_cast<console::Special>(1 + below(7)));
    } else if (pick < 10) {
      term.press(console::Key::character(static_cast<unsigned char>(below(256))));
    } else {
      term.type(std::string(1, kKeys[static_cast<std::size_t>(below(static_cast<int>(kKeys.size())))]));
    }
  }

  // Any key but N and n plays again.
  void playAgain(terminals::ScriptedTerminal& term) {
    // The space after the escape character also keeps the 0 from being read as part of the hex
    // escape.
    static constexpr std::string_view kKeys = "Yy\r\x1b 0q";
    if (below(10) == 0) return term.press(console::Special::kOther), void();
    term.type(std::string(1, kKeys[static_cast<std::size_t>(below(static_cast<int>(kKeys.size())))]));
  }

  // A command key, mostly the six commands.
  void command(terminals::ScriptedTerminal& term) {
    // The limits are cumulative: 40 up to 59 types "3", a chance of 20 in 100. "1" comes only by
    // way of anyKey, so few games end early by it.
    const int pick = below(100);
    if (pick < 30) return term.type("0"), void();
    if (pick < 40) return term.type("2"), void();
    if (pick < 60) return term.type("3"), void();
    if (pick < 75) return term.type("4"), void();
    if (pick < 90) return term.type("5"), void();
    if (pick < 95) return term.type(std::string(1, static_cast<char>('6' + below(4)))), void();
    anyKey(term);
  }

  // A typed answer for the line editor: numbers in and out of range, and garbage.
  void answer(terminals::ScriptedTerminal& term) {
    static const char* kAnswers[] = {"",      "0",   "1",     "3",     "5.5",  "8.99", "9",
                                     "0.2",   "8",   "100",   "250",   "1000", "-5",   "abc",
                                     "3,4",   "1e39", "  2  ", "\"A,B\"", "&H10", "1 5", "AB"};
    const int pick = below(100);
    // There is no else here: below 10 the special key goes in first and a listed answer still
    // follows it.
    if (pick < 10) term.press(static_cast<console::Special>(1 + below(7)));
    if (pick < 80) {
      term.type(kAnswers[below(static_cast<int>(std::size(kAnswers)))]);
    } else if (pick < 95) {
      // Gives 0.0 up to 8.99; draws of 3 and 7 make "3.7", not "3.07".
      term.type(std::to_string(below(9)) + "." + std::to_string(below(100)));
    } else {
      term.type(std::string(static_cast<std::size_t>(below(300)), 'k'));
    }
    term.type("\r");
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace

PlayReport playRandomGames(std::uint64_t seed, int games, const std::filesystem::path& helpFile) {
  TestGame t(seed, 8 * 3600.0 + static_cast<double>(seed % 7919));
  // Seeds divisible by 5 go without the help file, so that the missing-file path is played too.
  if (!helpFile.empty() && std::filesystem::exists(helpFile) && seed % 5 != 0) {
    std::filesystem::copy_file(helpFile, t.dir.path() / "ZELMO.HLP");
  }
  Keys keys(seed * 0x9e3779b97f4a7c15ULL + 1);
  PlayReport report;
  int commandsThisGame = 0;
  // The callback chooses keys from what the screen shows. It holds references to locals of this
  // function, so it may run only while the function does.
  t.term.onWait([&](const console::Screen& screen) {
    // Keys typed ahead (the rest of an answer) are used first.
    if (t.term.keysLeft() > 0) return;
    t.clock.advance(0.37);
    const model::GameState& s = t.g.s;
    // This question is tested before the others because the game is already over here, and each
    // new wait at it counts as one finished game.
    if (screen.rowText(screen.cursorRow).find("Do you wish to play again") != std::string::npos) {
      ++report.games;
      if (s.gameOver == model::kWon) ++report.won;
      if (s.gameOver == model::kLost) ++report.lost;
      commandsThisGame = 0;
      if (report.games < games) {
        keys.playAgain(t.term);
      } else {
        t.term.type(keys.below(2) == 0 ? "N" : "n");
      }
      return;
    }
    if (screen.editing) {
      keys.answer(t.term);
      return;
    }
    const bool atCommandPrompt = s.gameOver == model::kPlaying && screen.at(15, 17).ch == '*' &&
                                 !screen.cursorShown();
    if (atCommandPrompt) {
      ++report.commands;
      // Only the first broken rule is kept, though play goes on. The counter is raised further
      // down, hence the + 1: the first prompt is reported as command 1.
      if (report.failure.empty()) {
        const std::string broken = saved::brokenRule(s);
        if (!broken.empty()) {
          report.failure = "seed " + std::to_string(seed) + ", game " +
                           std::to_string(report.games + 1) + ", command " +
                           std::to_string(commandsThisGame + 1) + ": " + broken;
        }
      }
      // From prompt 251 on, "1" is typed at each command prompt until the game ends; questions in
      // between still get random keys.
      if (++commandsThisGame > kCommandLimit) {
        t.term.type("1");
      } else {
        keys.command(t.term);
      }
      return;
    }
    keys.anyKey(t.term);
  });
  // The whole run happens inside this call, so the callback must be in place before it, and the
  // report is complete once it returns.
  driver::initTables(t.g);
  return report;
}

}  // namespace testing_support
