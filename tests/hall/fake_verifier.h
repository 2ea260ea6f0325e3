// A stand-in for the game's verifier in the hall's tests: a "recording" is a few lines of text
// that say what its replay would find, so that a test can make any verdict it needs.
//   FAKE SEED [DAY]                    the header: the seed, and the daily day if any
//   program TEXT                       what the header says of the program (1.2 unless given)
//   rules N                            the version of its rules (1 unless given)
//   keys TEXT                          keys played, one a character
//   won NUMBER LEVEL Y|N RATING INITIALS
//   lost NUMBER LEVEL
//   differs REASON...                  the replay differs: 422 with REASON
//   sleep MS                           the replay takes MS milliseconds
//   spin MS                            the replay works a processor for MS milliseconds
// Anything else is not a recording. A game's end is played too: its line without the initials
// is one more key, so that recordings of other outcomes are other plays, as they would be, and
// the same outcome under other initials is the same play.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "recording/verify.h"

namespace hall_testing {

inline recording::Verdict fakeVerify(std::string_view body, const recording::VerifyLimits&) {
  recording::Verdict v;
  std::istringstream in{std::string(body)};
  std::string word;
  if (!(in >> word) || word != "FAKE" || !(in >> v.seed)) {
    v.reason = "not a recording: no header";
    return v;
  }
  std::string rest;
  std::getline(in, rest);
  if (rest.size() > 1) v.daily = rest.substr(1);
  v.program = "1.2";
  v.rules = 1;
  // A key as the verdict holds one: its length, then its bytes.
  auto play = [&v](std::string_view key) {
    v.keys += static_cast<char>(key.size());
    v.keys += key;
  };
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    std::string kind;
    l >> kind;
    if (kind == "won" || kind == "lost") {
      recording::GameOutcome g;
      std::string screens;
      l >> g.number >> g.level;
      g.end = kind == "won" ? recording::GameOutcome::End::kWon : recording::GameOutcome::End::kLost;
      std::string end = kind + " " + std::to_string(g.number) + " " + std::to_string(g.level);
      if (kind == "won") {
        l >> screens >> g.rating >> g.initials;
        g.deflectors = screens == "Y";
        g.cruisers = static_cast<int>(g.rating / 40);
        g.years = 25;
        g.stardate = 3500.0f + static_cast<float>(g.number);
        end += " " + screens + " " + std::to_string(g.rating);
      }
      play(end.substr(0, 255));
      g.keysEnd = v.keys.size();
      v.games.push_back(g);
    } else if (kind == "program") {
      l >> std::ws;
      std::getline(l, v.program);
    } else if (kind == "rules") {
      l >> v.rules;
    } else if (kind == "keys") {
      std::string keys;
      l >> keys;
      for (char c : keys) play(std::string(1, c));
    } else if (kind == "differs") {
      v.status = recording::Verdict::Status::kDiffers;
      std::getline(l, v.reason);
      if (!v.reason.empty()) v.reason.erase(0, 1);
      return v;
    } else if (kind == "sleep") {
      int ms = 0;
      l >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (kind == "spin") {
      int ms = 0;
      l >> ms;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      while (std::chrono::steady_clock::now() < until) {
      }
    } else if (!kind.empty()) {
      v.reason = "not a recording: bad line";
      v.games.clear();
      return v;
    }
  }
  v.status = recording::Verdict::Status::kGenuine;
  return v;
}

}  // namespace hall_testing
