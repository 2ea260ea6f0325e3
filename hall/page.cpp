// The hall's pages.
#include "hall/page.h"

namespace hall {

namespace {

using nlohmann::json;

constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Zelmo hall of fame</title>
<style>
body { background: #0000aa; color: #aaaaaa; font-family: "DejaVu Sans Mono", monospace;
  margin: 2em auto; max-width: 80ch; }
h1, h2, th { color: #ffffff; font-weight: normal; }
h1 { text-align: center; }
table { border-collapse: collapse; margin-bottom: 1.5em; width: 100%; }
th, td { padding: 0 1ch; text-align: left; }
td.n { text-align: right; }
a { color: #55ffff; }
p.none { color: #5555ff; }
</style>
</head>
<body>
)";

std::string text(const json& value) {
  if (value.is_string()) return escapeHtml(value.get<std::string>());
  return escapeHtml(value.dump());
}

// The last cell of an entry's row: the link to watch it, or, while its galaxy is today's, from
// when it can be watched ("from 2027-01-05 00:00 UTC", from the entry's "2027-01-05T00:00:00Z").
std::string watchCell(const json& e) {
  if (e["watch"].is_string()) return "<a href=\"" + text(e["watch"]) + "\">watch</a>";
  std::string from = e.value("watchFrom", "");
  if (from.size() >= 16) from = from.substr(0, 10) + " " + from.substr(11, 5) + " UTC";
  return "from " + escapeHtml(from);
}

void table(std::string& page, const json& t) {
  page += "<h2>Level " + text(t["level"]) +
          (t["deflectors"].get<bool>() ? ", with deflector screens" : ", without deflector screens") +
          (t["day"].is_null() ? ", all time" : ", " + text(t["day"])) + "</h2>\n";
  if (t["entries"].empty()) {
    page += "<p class=\"none\">No games yet.</p>\n";
    return;
  }
  page += "<table>\n<tr><th>Place</th><th>Initials</th><th>Rating</th><th>Cruisers</th>"
          "<th>Years</th><th></th></tr>\n";
  int place = 0;
  for (const json& e : t["entries"]) {
    page += "<tr><td class=\"n\">" + std::to_string(++place) + "</td><td>" + text(e["initials"]) +
            "</td><td class=\"n\">" + text(e["rating"]) + "</td><td class=\"n\">" +
            text(e["cruisers"]) + "</td><td class=\"n\">" + text(e["years"]) + "</td><td>" +
            watchCell(e) + "</td></tr>\n";
  }
  page += "</table>\n";
}

}  // namespace

std::string escapeHtml(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string hallPage(const json& hall) {
  std::string page = kHead;
  page += "<h1>The hall of fame</h1>\n<p>Every game here was replayed by the hall from its "
          "recording before it was entered. The galaxy of " +
          text(hall["day"]) + " is today's: <code>zelmo --daily</code>. Its games can be "
          "watched from the next day, once its table has closed.</p>\n";
  for (const bool daily : {true, false}) {
    page += daily ? "<h1>Today</h1>\n" : "<h1>All time</h1>\n";
    for (const json& t : hall["tables"]) {
      if (t["day"].is_null() == daily) continue;
      table(page, t);
    }
  }
  page += "<h1>The latest games</h1>\n";
  if (hall["latest"].empty()) page += "<p class=\"none\">No games yet.</p>\n";
  else {
    page += "<table>\n<tr><th>Received</th><th>Initials</th><th>Level</th><th>Rating</th><th>"
            "</th></tr>\n";
    for (const json& e : hall["latest"]) {
      page += "<tr><td>" + text(e["received"]) + "</td><td>" + text(e["initials"]) +
              "</td><td class=\"n\">" + text(e["level"]) + "</td><td class=\"n\">" +
              text(e["rating"]) + "</td><td>" + watchCell(e) + "</td></tr>\n";
    }
    page += "</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

std::string watchPage(long recording) {
  const std::string id = std::to_string(recording);
  std::string page = kHead;
  page += "<h1>Game " + id + " of the hall of fame</h1>\n"
          "<p><a href=\"/\">The hall</a> &middot; <a href=\"/recordings/" + id +
          ".cast\">the recording</a> (it plays in asciinema too)</p>\n"
          "<iframe src=\"/play/?watch=/recordings/" + id +
          ".cast\" title=\"the game\" style=\"border: 0; width: 100%; height: 34em\"></iframe>\n"
          "</body>\n</html>\n";
  return page;
}

}  // namespace hall
