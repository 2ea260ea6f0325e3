// The command line: every spelling of the options that is read, and every one that is refused
// with one line naming the argument.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using cli::Action;
using cli::parseOptions;
using terminals::ColourRequest;

// Tables of command lines drive three tests: argument lists that parse to given options, lists
// that are refused with a message, and the program name chosen from two strings. Each test walks
// its table and puts the row into the failure trace, so a new spelling needs only a new row. An
// empty error from parseOptions means the arguments were accepted; a refusal is judged by its text
// alone. The rows share no state, as every call starts from its own arguments.
struct Accepted {
  // The arguments without the program's name: an empty list is a valid command line and gives the
  // defaults. The views point at string literals, which outlive the table.
  std::vector<std::string_view> args;
  // Fields that a row leaves out keep the defaults of Options, so a row also checks that its
  // arguments changed nothing else.
  cli::Options expected;
};

// Only the first equals sign separates name from value: "--dir=a=b" gives the directory "a=b". A
// lone "--" is accepted and sets nothing.
TEST(Options, ReadsEachOptionWithItsValueAfterAnEqualsSignOrInTheNextArgument) {
  const std::vector<Accepted> cases = {
      {{}, {}},
      {{"--"}, {}},
      {{"--help"}, {.action = Action::kHelp}},
      {{"-h"}, {.action = Action::kHelp}},
      {{"--version"}, {.action = Action::kVersion}},
      {{"--check-terminal"}, {.action = Action::kCheckTerminal}},
      {{"--scores"}, {.action = Action::kScores}},
      {{"--scores=0"}, {.action = Action::kScores, .scoresLevel = 0}},
      {{"--scores=4"}, {.action = Action::kScores, .scoresLevel = 4}},
      {{"--dir", "/srv/zelmo"}, {.dir = "/srv/zelmo"}},
      {{"--dir=games"}, {.dir = "games"}},
      {{"--dir=a=b"}, {.dir = "a=b"}},
      // A separate value is taken as it stands, even when it looks like an option.
      {{"--dir", "--new"}, {.dir = "--new"}},
      {{"--seed", "0"}, {.seed = 0u}},
      {{"--seed=4294967295"}, {.seed = 4294967295u}},
      {{"--seed=007"}, {.seed = 7u}},
      {{"--new"}, {.newGame = true}},
      {{"--seed=12", "--new", "--dir", "d", "--"}, {.dir = "d", .seed = 12u, .newGame = true}},
      // A repeated option keeps its last value.
      {{"--seed=1", "--seed", "2"}, {.seed = 2u}},
      {{"--scores=2", "--scores"}, {.action = Action::kScores}},
      {{"--scores", "--scores=1"}, {.action = Action::kScores, .scoresLevel = 1}},
      // Of several actions: help, then version, then the scores, then the terminal check.
      {{"--check-terminal", "--scores", "--version", "--help"}, {.action = Action::kHelp}},
      {{"--check-terminal", "--version"}, {.action = Action::kVersion}},
      {{"--check-terminal", "--scores=3"}, {.action = Action::kScores, .scoresLevel = 3}},
      {{"--scores", "--dir", "old"}, {.action = Action::kScores, .dir = "old"}},
      // The recordings.
      {{"--record", "my.cast"}, {.record = "my.cast"}},
      {{"--no-record"}, {.noRecord = true}},
      {{"--recordings"}, {.action = Action::kRecordings}},
      {{"--replay"}, {.action = Action::kReplay}},
      {{"--replay", "a.cast"}, {.action = Action::kReplay, .replayFile = "a.cast"}},
      {{"--replay=a.cast"}, {.action = Action::kReplay, .replayFile = "a.cast"}},
      // Without a file of its own, --replay takes no option for one.
      {{"--replay", "--dir", "d"}, {.action = Action::kReplay, .dir = "d"}},
      {{"--verify", "a.cast", "--json"}, {.action = Action::kVerify, .verifyFile = "a.cast", .json = true}},
      {{"--replay", "--verify=b"}, {.action = Action::kVerify, .verifyFile = "b"}},
      // The colours.
      {{"--colors=pc"}, {.colours = ColourRequest::kPc}},
      {{"--colors", "terminal"}, {.colours = ColourRequest::kTerminal}},
      {{"--colors=pc", "--check-terminal", "--colors=terminal"},
       {.action = Action::kCheckTerminal, .colours = ColourRequest::kTerminal}},
  };
  for (const Accepted& c : cases) {
    std::string shown;
    // Each view becomes a string first, because a string_view can't be joined to a literal with +.
    for (std::string_view a : c.args) shown += std::string(a) + " ";
    SCOPED_TRACE(shown);
    const cli::ParsedOptions parsed = parseOptions(c.args);
    // EXPECT rather than ASSERT, so a refused row still has its fields compared and the rows after
    // it still run.
    EXPECT_EQ(parsed.error, "");
    // With "--replay" and then "--verify=b" the action is kVerify, and the replay file stays at
    // its default.
    EXPECT_EQ(parsed.options.action, c.expected.action);
    // A later bare "--scores" also drops an earlier level: after "--scores=2" the row expects the
    // default level, not 2.
    EXPECT_EQ(parsed.options.scoresLevel, c.expected.scoresLevel);
    EXPECT_EQ(parsed.options.dir, c.expected.dir);
    // Leading zeros are allowed, so "007" is 7. The largest seed is 4294967295, the top of 32
    // unsigned bits; the refusals below start one higher.
    EXPECT_EQ(parsed.options.seed, c.expected.seed);
    EXPECT_EQ(parsed.options.newGame, c.expected.newGame);
    EXPECT_EQ(parsed.options.record, c.expected.record);
    EXPECT_EQ(parsed.options.noRecord, c.expected.noRecord);
    EXPECT_EQ(parsed.options.replayFile, c.expected.replayFile);
    EXPECT_EQ(parsed.options.verifyFile, c.expected.verifyFile);
    EXPECT_EQ(parsed.options.json, c.expected.json);
    EXPECT_EQ(parsed.options.colours, c.expected.colours);
  }
}

// An unknown option is named without its value: "--colour=red" is reported as '--colour'. The
// value of "--scores" counts only after an equals sign, so in "--scores 3" the 3 is an argument of
// its own and is refused. "--seed -1" does take the next argument, and so fails as a bad seed, not
// as an unknown option.
TEST(Options, RefusesWithOneLineNamingTheArgument) {
  // The second string need only occur somewhere in the error, so some rows give just its telling
  // part, such as "bad level '-1'".
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
      {{"--colour"}, "unknown option '--colour'"},
      {{"--colour=red"}, "unknown option '--colour'"},
      {{"--Help"}, "unknown option '--Help'"},
      {{"--hel"}, "unknown option '--hel'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-hx"}, "unknown option '-hx'"},
      {{"level3"}, "unexpected argument 'level3'"},
      {{"-"}, "unexpected argument '-'"},
      {{""}, "unexpected argument ''"},
      {{"--", "--help"}, "unexpected argument '--help'"},
      {{"--scores", "3"}, "unexpected argument '3'"},
      // The first fault counts; nothing after it is acted on.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--help=yes"}, "option '--help' takes no value"},
      {{"--new="}, "option '--new' takes no value"},
      {{"--dir"}, "option '--dir' needs a value"},
      {{"--new", "--seed"}, "option '--seed' needs a value"},
      {{"--dir="}, "option '--dir' needs a directory"},
      {{"--dir", ""}, "option '--dir' needs a directory"},
      {{"--seed=4294967296"}, "bad seed '4294967296'"},
      {{"--seed=99999999999999999999"}, "bad seed '99999999999999999999'"},
      {{"--seed", "-1"}, "bad seed '-1'"},
      {{"--seed=+1"}, "bad seed '+1'"},
      {{"--seed= 1"}, "bad seed ' 1'"},
      {{"--seed=1e3"}, "bad seed '1e3'"},
      {{"--seed=0x10"}, "bad seed '0x10'"},
      {{"--seed="}, "bad seed ''"},
      {{"--scores=5"}, "bad level '5' for --scores (0 to 4)"},
      {{"--scores=-1"}, "bad level '-1'"},
      {{"--scores=x"}, "bad level 'x'"},
      {{"--scores="}, "bad level ''"},
      {{"--verify"}, "option '--verify' needs a value"},
      {{"--record="}, "option '--record' needs a file"},
      {{"--replay="}, "option '--replay' needs a file"},
      {{"--colors=rgb"}, "bad colours 'rgb' for --colors (pc or terminal)"},
      {{"--colors=PC"}, "bad colours 'PC'"},
      {{"--colors="}, "bad colours ''"},
      {{"--colors"}, "option '--colors' needs a value"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(message);
    // The error gets a string of its own, as the parsed result is gone at the end of this
    // statement.
    const std::string error = parseOptions(args).error;
    // Arguments accepted by mistake fail here too: their error is empty and holds no message.
    EXPECT_NE(error.find(message), std::string::npos) << error;
    // A line break at the very end counts as well, so the message must come without one.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// The line that plays the run again names the program as the player started it: by the play
// script's name for itself, else by the program's own file name wherever it lies.
TEST(Options, TheCommandIsNamedAsThePlayerStartedIt) {
  const struct {
    const char* argv0;
    // Null and the empty string both mean that no script name was given, and argv0 decides.
    const char* startedAs;
    // From argv0 only the part after the last slash is kept: "./build/release/zelmo-dev" gives
    // "zelmo-dev". A null or empty argv0 gives "zelmo".
    const char* name;
  } cases[] = {
      {"/home/p/zelmo/build/play/zelmo", "./play", "./play"},
      {"/home/p/zelmo/build/play/zelmo", "../zelmo/play", "../zelmo/play"},
      {"zelmo", nullptr, "zelmo"},
      {"/usr/games/zelmo", "", "zelmo"},
      {"./build/release/zelmo-dev", nullptr, "zelmo-dev"},
      {"", nullptr, "zelmo"},
      {nullptr, nullptr, "zelmo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cli::commandName(c.argv0, c.startedAs), c.name);
  }
}

}  // namespace
