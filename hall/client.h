// The game's side of the hall: sending a recording to a hall at its address, and the one line
// that tells the player what became of it. The HTTP and TLS of a send are another program's,
// zelmo-send (send_main.cpp), which the game runs at the moment of the send: the game itself
// links no HTTP or TLS library, and loads none.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hall/address.h"
#include "model/game.h"

namespace hall {

inline constexpr const char* kSenderName = "zelmo-send";

// Where the sending program is looked for, given the game's own program: beside it (the build
// tree), then in ../libexec/zelmo from it (where cmake --install and the Debian package put it).
// Never on the PATH or in the working directory. None when the game's path is unknown.
std::vector<std::filesystem::path> senderPlaces(const std::filesystem::path& executable);
// The first of those places that holds the program, else the first place (a send then says
// that it is missing), else nothing.
std::filesystem::path findSender(const std::filesystem::path& executable);

// What became of a recording sent.
struct Sent {
  bool reached = false;  // the hall answered
  int status = 0;
  std::string line;  // the one line for the player
};

// Sends the recording to the hall through the sending program `sender` and waits for its answer
// for `budget` at most: a hall that cannot be reached, or answers too slowly, and a sender that
// is missing or gives no answer, are "cannot be reached" and the recording is kept at `kept`
// (named in that line). A send still going when the budget is up finishes by itself.
//
// A send comes once at the end of a won game at most: these functions are cold, their code
// kept apart from the game's.
[[gnu::cold]] Sent sendRecording(const std::filesystem::path& sender, const HallAddress& hall,
                   const std::string& recording, const std::string& kept,
                   std::chrono::milliseconds budget = std::chrono::seconds(5));

// The whole file of a recording; nothing when it cannot be read.
[[gnu::cold]] std::optional<std::string> readRecording(const std::filesystem::path& file);

// The line for the player from the hall's answer.
[[gnu::cold]] std::string outcomeLine(int status, std::string_view body);

// 1st, 2nd, 3rd, 4th, ..., 11th, 12th, 13th, 21st.
std::string ordinal(long n);

// Sends the sitting's recording at the end of a won game, when the player agrees. `recording`
// names the file of the sitting's recording as it stands (written out to that moment), or
// nothing when no recording is being made.
class RecordingSender : public model::HallSender {
 public:
  RecordingSender(std::filesystem::path sender, HallAddress hall,
                  std::function<std::optional<std::filesystem::path>()> recording)
      : sender_(std::move(sender)), hall_(std::move(hall)), recording_(std::move(recording)) {}
  std::string host() const override { return hall_.host; }
  [[gnu::cold]] std::string send() override;

 private:
  std::filesystem::path sender_;
  HallAddress hall_;
  std::function<std::optional<std::filesystem::path>()> recording_;
};

}  // namespace hall
