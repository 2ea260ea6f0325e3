// A stand-in for the game's verifier in the hall's tests: a "recording" is a few lines of text
// that say what its replay would find, so that a test can make any verdict it needs.
//   FAKE SEED [DAY]                    the header: the seed, and the daily day if any
//   won NUMBER LEVEL Y|N RATING INITIALS
//   lost NUMBER LEVEL
//   differs REASON...                  the replay differs: 422 with REASON
//   sleep MS                           the replay takes MS milliseconds
// Anything else is not a recording.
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
      if (kind == "won") {
        l >> screens >> g.rating >> g.initials;
        g.deflectors = screens == "Y";
        g.cruisers = static_cast<int>(g.rating / 40);
        g.years = 25;
        g.stardate = 3500.0f + static_cast<float>(g.number);
      }
      v.games.push_back(g);
    } else if (kind == "differs") {
      v.status = recording::Verdict::Status::kDiffers;
      std::getline(l, v.reason);
      if (!v.reason.empty()) v.reason.erase(0, 1);
      return v;
    } else if (kind == "sleep") {
      int ms = 0;
      l >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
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
