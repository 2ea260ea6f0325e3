// The game's side of the hall: sending a recording to a hall at its address, and the one line
// that tells the player what became of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/game.h"

namespace hall {

// A hall's address: http://HOST[:PORT][/PATH] or https://...
struct HallAddress {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 80;
  std::string base;  // the path before /api/..., without a trailing slash
};
std::optional<HallAddress> parseHallUrl(std::string_view url);

// What became of a recording sent.
struct Sent {
  bool reached = false;  // the hall answered
  int status = 0;
  std::string line;  // the one line for the player
};

// Sends the recording to the hall and waits for its answer for `budget` at most: a hall that
// cannot be reached, or answers too slowly, is "cannot be reached" and the recording is kept
// at `kept` (named in that line).
Sent sendRecording(const HallAddress& hall, std::string recording, const std::string& kept,
                   std::chrono::milliseconds budget = std::chrono::seconds(5));

// The line for the player from the hall's answer.
std::string outcomeLine(int status, std::string_view body);

// 1st, 2nd, 3rd, 4th, ..., 11th, 12th, 13th, 21st.
std::string ordinal(long n);

// Sends the sitting's recording at the end of a won game, when the player agrees. `recording`
// names the file of the sitting's recording as it stands (written out to that moment), or
// nothing when no recording is being made.
class RecordingSender : public model::HallSender {
 public:
  RecordingSender(HallAddress hall, std::function<std::optional<std::filesystem::path>()> recording)
      : hall_(std::move(hall)), recording_(std::move(recording)) {}
  std::string host() const override { return hall_.host; }
  std::string send() override;

 private:
  HallAddress hall_;
  std::function<std::optional<std::filesystem::path>()> recording_;
};

}  // namespace hall
