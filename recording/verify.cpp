// Verifying a recording, and what `zelmo --verify` says of it.
#include "recording/verify.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "console/numbers.h"
#include "recording/cast.h"
#include "recording/replay_run.h"

namespace recording {

namespace {

// Thrown when the replay takes longer than the limit allows.
struct TooLong {};

const char* endName(GameOutcome::End end) {
  switch (end) {
    case GameOutcome::End::kWon:
      return "won";
    case GameOutcome::End::kLost:
      return "lost";
    case GameOutcome::End::kSelfDestructed:
      return "self-destructed";
    case GameOutcome::End::kNotFinished:
      break;
  }
  return "not finished";
}

std::string figure(float x) {
  std::string text = console::numberText(x);
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

Verdict verify(std::string_view text, const VerifyLimits& limits) {
  Verdict verdict;
  // Optional, so that a header that cannot be read is caught here while the reader outlives the
  // try block for the replay.
  std::optional<EventReader> reader;
  try {
    reader.emplace(text, ReadLimits{limits.maxBytes, limits.maxKeys});
  } catch (const NotARecording& e) {
    verdict.status = Verdict::Status::kNotARecording;
    verdict.reason = e.what();
    return verdict;
  }
  const Header& header = reader->header();
  verdict.seed = header.seed;
  verdict.program = header.program;
  verdict.daily = header.daily;
  verdict.rules = header.rules;
  // Other rules would make other events, so nothing is replayed; the header's fields are already
  // in the verdict and are still reported.
  if (header.rules != kRules) {
    verdict.status = Verdict::Status::kDiffers;
    verdict.reason = "made under version " + std::to_string(header.rules) +
                     " of the rules; this program plays version " + std::to_string(kRules);
    return verdict;
  }
  const auto deadline = std::chrono::steady_clock::now() + limits.maxTime;
  NoTerminal nowhere;
  std::size_t keys = 0;
  // Counts the keys over the whole run and reads the clock at keys 64, 128 and so on, so up to 63
  // keys go by between two looks.
  const BeforeKey check = [&](std::size_t) {
    // The clock is looked at now and then: it costs more than a key of the game.
    if (++keys % 64 == 0 && std::chrono::steady_clock::now() > deadline) throw TooLong{};
  };
  // The reader as the replay's source of events.
  struct Source : EventSource {
    // Events are read as the replay asks for them, so a bad line can surface in the middle of the
    // run, as NotARecording out of runReplay.
    explicit Source(EventReader& r) : reader(r) {}
    const Event* peek() override { return reader.peek(); }
    void take() override { reader.take(); }
    EventReader& reader;
  } source(*reader);
  try {
    const RunResult run = runReplay(header, source, nowhere, check);
    verdict.games = run.games;
    verdict.keys = run.keys;
    // Only a sitting that came to its end can have events too many; a recording that stops before
    // that may still be genuine, and endsEarly is then taken from the reader.
    if (const Event* extra = run.sittingEnded ? reader->peek() : nullptr) {
      verdict.status = Verdict::Status::kNotARecording;
      verdict.reason = "line " + std::to_string(extra->line) + ": events after the end of the sitting";
      verdict.games.clear();
      return verdict;
    }
    verdict.endsEarly = reader->endsEarly();
    verdict.status = Verdict::Status::kGenuine;
  } catch (const Mismatch& m) {
    // runReplay threw before it returned, so verdict.games is still empty: a recording that
    // differs lists no games.
    verdict.status = Verdict::Status::kDiffers;
    verdict.reason = m.what();
  } catch (const NotARecording& e) {
    verdict.status = Verdict::Status::kNotARecording;
    verdict.reason = e.what();
    // Needed when a bad line is met only by the peek after the run, with the games already copied.
    verdict.games.clear();
  } catch (const TooLong&) {
    verdict.status = Verdict::Status::kNotARecording;
    verdict.reason = "too long to verify (more than " + std::to_string(limits.maxTime.count()) +
                     " ms)";
    verdict.games.clear();
  }
  return verdict;
}

// A won game reads, for instance, "game 2: won at level 3 with deflector screens, stardate 2105.5,
// 12 cruisers in 30 years, rating 400, initials AB"; a lost one is just "game 1: lost".
std::string describe(const GameOutcome& game) {
  std::string line = "game " + std::to_string(game.number) + ": " + endName(game.end);
  if (game.end == GameOutcome::End::kWon) {
    line += " at level " + std::to_string(game.level);
    if (game.deflectors) line += " with deflector screens";
    line += ", stardate " + figure(game.stardate) + ", " + std::to_string(game.cruisers) +
            " cruisers in " + std::to_string(game.years) + " years, rating " +
            std::to_string(game.rating);
    if (!game.initials.empty()) line += ", initials " + game.initials;
  }
  return line;
}

std::string verdictJson(const Verdict& verdict) {
  using nlohmann::json;
  // Indexed by the status's number, so the order here must match the values of Verdict::Status.
  static const char* const kStatus[] = {"genuine", "differs", "not a recording"};
  json games = json::array();
  for (const GameOutcome& g : verdict.games) {
    json game = {{"number", g.number}, {"end", endName(g.end)}, {"level", g.level},
                 {"deflectors", g.deflectors}, {"stardate", g.stardate}};
    if (g.end == GameOutcome::End::kWon) {
      game["cruisers"] = g.cruisers;
      game["years"] = g.years;
      game["rating"] = g.rating;
      game["initials"] = g.initials;
    }
    game["line"] = describe(g);
    games.push_back(game);
  }
  json out = {{"status", static_cast<int>(verdict.status)},
              {"verdict", kStatus[static_cast<int>(verdict.status)]},
              {"reason", verdict.reason},
              {"endsEarly", verdict.endsEarly}};
  // A text that failed at its header has no seed or program to tell, so this status leaves them
  // out, along with the games.
  if (verdict.status != Verdict::Status::kNotARecording) {
    out["seed"] = verdict.seed;
    out["program"] = verdict.program;
    out["daily"] = verdict.daily ? json(*verdict.daily) : json(nullptr);
    out["games"] = games;
  }
  // All on one line; bytes that are not valid UTF-8 become the replacement character, where dump
  // would otherwise throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace recording
