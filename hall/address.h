// A hall of fame's address, as the player names it (--hall URL, ZELMO_HALL): read by the game
// and by the program that sends a recording there (send_main.cpp), which takes it from the game.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hall {

// A hall's address: http://HOST[:PORT][/PATH] or https://...
struct HallAddress {
  std::string scheme;  // "http" or "https"
  std::string host;
  int port = 80;
  std::string base;  // the path before /api/..., without a trailing slash
};
std::optional<HallAddress> parseHallUrl(std::string_view url);

// SCHEME://HOST:PORT, with an IPv6 host in brackets.
std::string originOf(const HallAddress& hall);

// The address again as a URL that parseHallUrl reads back to the same address.
inline std::string urlOf(const HallAddress& hall) { return originOf(hall) + hall.base; }

}  // namespace hall
