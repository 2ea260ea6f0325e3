// A hall's address, read and written back.
#include "hall/address.h"

#include <charconv>
#include <system_error>

namespace hall {

// Cuts a URL into scheme, authority and path, then narrows the authority to a bare host; originOf
// joins the parts again. A part that fails its check gives nullopt, not a half-filled address. The
// path comes off first, so a colon or '@' in it is not taken for part of the authority.
std::optional<HallAddress> parseHallUrl(std::string_view url) {
  HallAddress a;
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  a.scheme = std::string(url.substr(0, sep));
  if (a.scheme != "http" && a.scheme != "https") return std::nullopt;
  a.port = a.scheme == "https" ? 443 : 80;
  std::string_view rest = url.substr(sep + 3);
  const auto slash = rest.find('/');
  // With no slash, the count is npos and the authority is all the rest.
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) a.base = std::string(rest.substr(slash));
  while (!a.base.empty() && a.base.back() == '/') a.base.pop_back();
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // "[::1]:8080" leaves ":8080" here; "[::1]:" leaves a lone colon, refused below.
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
    if (after.size() == 1) return std::nullopt;
    authority = authority.substr(1, close - 1);
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    port = authority.substr(colon + 1);
    if (port.empty()) return std::nullopt;
    authority = authority.substr(0, colon);
    // An IPv6 host needs brackets: a bare "::1" would split into host ":" and port "1".
    if (authority.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (!port.empty()) {
    int n = 0;
    const auto [end, err] = std::from_chars(port.data(), port.data() + port.size(), n);
    // from_chars stops at the first non-digit without an error, so only the end check refuses
    // "80x".
    if (err != std::errc() || end != port.data() + port.size() || n < 1 || n > 65535) {
      return std::nullopt;
    }
    a.port = n;
  }
  if (authority.empty()) return std::nullopt;
  for (char c : authority) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':';
    if (!ok) return std::nullopt;
  }
  a.host = std::string(authority);
  return a;
}

std::string originOf(const HallAddress& hall) {
  const bool v6 = hall.host.find(':') != std::string::npos;
  return hall.scheme + "://" + (v6 ? "[" + hall.host + "]" : hall.host) + ":" +
         std::to_string(hall.port);
}

}  // namespace hall
