// Reads the command line option by option against a table of the options and their values.
#include "cli/options.h"

#include <charconv>
#include <string>

namespace cli {

namespace {

// kNext: optional, in the next argument too when that is no option.
enum class Value { kNone, kRequired, kOptional, kNext };

// One id per spelling in kKnown. The switch in parseOptions has a case for each id and no default,
// so a new option needs an id, a row and a case together; without the row its spelling is refused
// as unknown.
enum class Name {
  kHelp, kVersion, kCheckTerminal, kScores, kDir, kSeed, kNew, kDaily, kHall, kSubmit,
  kRecord, kNoRecord, kRecordings, kReplay, kVerify, kJson, kColors
};

// One row of the table: the spelling with both dashes, compared whole with the text before "=", so
// an abbreviation such as "--vers" is unknown. The value kind decides, before the switch runs,
// whether a value is refused, demanded or fetched.
struct Known {
  std::string_view name;
  Name id;
  Value value;
};

// An optional value can only follow "=": a separate argument after --scores is not its level.
constexpr Known kKnown[] = {
    {"--help", Name::kHelp, Value::kNone},
    {"--version", Name::kVersion, Value::kNone},
    {"--check-terminal", Name::kCheckTerminal, Value::kNone},
    {"--scores", Name::kScores, Value::kOptional},
    {"--dir", Name::kDir, Value::kRequired},
    {"--seed", Name::kSeed, Value::kRequired},
    {"--new", Name::kNew, Value::kNone},
    {"--daily", Name::kDaily, Value::kOptional},
    {"--hall", Name::kHall, Value::kRequired},
    {"--submit", Name::kSubmit, Value::kRequired},
    {"--record", Name::kRecord, Value::kRequired},
    {"--no-record", Name::kNoRecord, Value::kNone},
    {"--recordings", Name::kRecordings, Value::kNone},
    {"--replay", Name::kReplay, Value::kNext},
    {"--verify", Name::kVerify, Value::kRequired},
    {"--json", Name::kJson, Value::kNone},
    {"--colors", Name::kColors, Value::kRequired},
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A whole number written in decimal digits only (no sign, no blanks), up to `most`.
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t most) {
  // Parsing into 64 bits lets a number just above a 32-bit limit be read and then refused by
  // `most`. from_chars takes no sign for an unsigned type and skips no blanks; stopping before the
  // end refuses "12x". So "007" gives 7, and "5" with a limit of 4 gives nothing.
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [stop, err] = std::from_chars(text.data(), end, n);
  if (text.empty() || err != std::errc() || stop != end || n > most) return std::nullopt;
  return n;
}

}  // namespace

// Values go into the options as they are read, while actions are only noted in flags and ranked
// after the loop, so the order of the arguments does not change which action wins. After an error
// the options are half filled and the action is still kPlay: a caller must look at `error` first.
ParsedOptions parseOptions(const std::vector<std::string_view>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  bool help = false, version = false, scores = false, check = false, submit = false;
  bool recordings = false, replay = false, verify = false;
  auto fail = [&](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // An empty argument and a lone "-" are too short to be options and end here, as does whatever
    // follows "--", since the program takes no plain arguments.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      return fail("unexpected argument " + quoted(arg));
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The one short option has no row in the table, so it must be caught before the next test
    // refuses a single dash.
    if (arg == "-h") {
      help = true;
      continue;
    }
    if (arg[1] != '-') return fail("unknown option " + quoted(arg));

    // Only the first "=" splits: "--scores=3" gives the name "--scores" and the value "3", and
    // "--dir=a=b" the value "a=b". Without "=", eq is npos and substr keeps the whole argument as
    // the name. "--dir=" has a value that is present but empty, which the cases below test
    // separately.
    const std::size_t eq = arg.find('=');
    const std::string_view name = arg.substr(0, eq);
    std::optional<std::string_view> value;
    if (eq != std::string_view::npos) value = arg.substr(eq + 1);

    const Known* known = nullptr;
    for (const Known& k : kKnown) {
      if (k.name == name) known = &k;
    }
    if (known == nullptr) return fail("unknown option " + quoted(name));
    if (known->value == Value::kNone && value) {
      return fail("option " + quoted(name) + " takes no value");
    }
    // The next argument is taken as it stands, even when it begins with a dash: "--dir --new"
    // names a directory "--new". Advancing i keeps the loop from reading the value again as an
    // option. From here on a kRequired option has a value, so its case may dereference it
    // unchecked.
    if (known->value == Value::kRequired && !value) {
      if (i + 1 == args.size()) return fail("option " + quoted(name) + " needs a value");
      value = args[++i];
    }
    // In "--replay --json" the second argument stays an option. A file whose name begins with a
    // dash has to be written after "=".
    if (known->value == Value::kNext && !value && i + 1 < args.size() && !args[i + 1].empty() &&
        args[i + 1][0] != '-') {
      value = args[++i];
    }

    switch (known->id) {
      case Name::kHelp:
        help = true;
        break;
      case Name::kVersion:
        version = true;
        break;
      case Name::kCheckTerminal:
        check = true;
        break;
      case Name::kScores:
        scores = true;
        // Clears the level of an earlier --scores, so that "--scores=2 --scores" ends with no
        // level chosen.
        o.scoresLevel.reset();
        if (value) {
          const auto level = wholeNumber(*value, 4);
          if (!level) return fail("bad level " + quoted(*value) + " for --scores (0 to 4)");
          o.scoresLevel = static_cast<int>(*level);
        }
        break;
      case Name::kDir:
        if (value->empty()) return fail("option '--dir' needs a directory");
        o.dir = std::string(*value);
        break;
      case Name::kSeed: {
        const auto seed = wholeNumber(*value, UINT32_MAX);
        if (!seed) {
          return fail("bad seed " + quoted(*value) + " for --seed (a whole number from 0 to " +
                      std::to_string(UINT32_MAX) + ")");
        }
        // The cast loses nothing, because wholeNumber has already refused whatever exceeds
        // UINT32_MAX.
        o.seed = static_cast<std::uint32_t>(*seed);
        break;
      }
      case Name::kNew:
        o.newGame = true;
        break;
      case Name::kDaily:
        o.daily = true;
        // A later plain --daily drops the day of an earlier one and returns to today's galaxy.
        o.dailyDay.reset();
        if (value) {
          o.dailyDay = driver::parseDay(*value);
          if (!o.dailyDay) return fail("bad day " + quoted(*value) + " for --daily (YYYY-MM-DD)");
        }
        break;
      case Name::kHall:
        if (value->empty()) return fail("option '--hall' needs an address");
        o.hall = std::string(*value);
        break;
      case Name::kSubmit:
        if (value->empty()) return fail("option '--submit' needs a file");
        submit = true;
        o.submit = std::string(*value);
        break;
      case Name::kRecord:
        if (value->empty()) return fail("option '--record' needs a file");
        o.record = std::string(*value);
        break;
      case Name::kNoRecord:
        o.noRecord = true;
        break;
      case Name::kRecordings:
        recordings = true;
        break;
      case Name::kReplay:
        replay = true;
        o.replayFile.reset();
        if (value) {
          // Only "--replay=" gets here with an empty value; an empty separate argument was not
          // taken as the value above.
          if (value->empty()) return fail("option '--replay' needs a file");
          o.replayFile = std::string(*value);
        }
        break;
      case Name::kVerify:
        if (value->empty()) return fail("option '--verify' needs a file");
        verify = true;
        o.verifyFile = std::string(*value);
        break;
      case Name::kJson:
        o.json = true;
        break;
      case Name::kColors: {
        const auto colours = terminals::colourRequestOf(*value);
        if (!colours) return fail("bad colours " + quoted(*value) + " for --colors (pc or terminal)");
        o.colours = *colours;
        break;
      }
    }
  }
  // A daily sitting has its own seed.
  if (o.daily && o.seed) return fail("options '--daily' and '--seed' both choose the galaxy");

  // The order of these tests is the precedence promised in the header: "--verify FILE --scores"
  // shows the scores. With no flag set the action stays kPlay.
  if (help) {
    o.action = Action::kHelp;
  } else if (version) {
    o.action = Action::kVersion;
  } else if (scores) {
    o.action = Action::kScores;
  } else if (submit) {
    o.action = Action::kSubmit;
  } else if (recordings) {
    o.action = Action::kRecordings;
  } else if (verify) {
    o.action = Action::kVerify;
  } else if (replay) {
    o.action = Action::kReplay;
  } else if (check) {
    o.action = Action::kCheckTerminal;
  }
  return parsed;
}

SittingStart sittingStart(const Options& options, std::chrono::system_clock::time_point now,
                          std::uint32_t clockSeed) {
  SittingStart start;
  // A chosen seed alone does not withhold the saved game; only --new and --daily do.
  start.offerSaved = !options.newGame && !options.daily;
  if (options.daily) {
    start.daily = options.dailyDay ? *options.dailyDay : driver::utcDay(now);
    // The day is the only input, so clockSeed plays no part in a daily sitting, and the day must
    // be settled before this line.
    start.seed = driver::dailySeed(*start.daily);
  } else {
    // Tests whether a seed was given, not its value, so "--seed 0" is kept and not replaced by the
    // clock's.
    start.seed = options.seed ? *options.seed : clockSeed;
  }
  return start;
}

std::string commandName(const char* argv0, const char* startedAs) {
  if (startedAs != nullptr && *startedAs != '\0') return startedAs;
  const std::string_view path = argv0 != nullptr ? argv0 : "";
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole name.
  // "./build/zelmo" gives "zelmo"; a path ending in a slash leaves nothing and falls back to the
  // default.
  const std::string_view name = path.substr(path.find_last_of('/') + 1);
  return name.empty() ? "zelmo" : std::string(name);
}

}  // namespace cli
