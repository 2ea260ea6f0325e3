// The hall's pages.
#include "hall/page.h"

namespace hall {

namespace {

using nlohmann::json;

// Builds the hall's two HTML pages as strings. Both begin with this shared head, which leaves the
// html element open, so hallPage and watchPage each add their own body and closing tags. hallPage
// takes JSON and passes its tables to table(), which shares text() and watchCell() with the list
// of latest games; values from the JSON go through escapeHtml on their way into the markup.
constexpr const char* kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<link rel="icon" href="data:,">
<title>Zelmo hall of fame</title>
<style>
body { background: #0000aa; color: #aaaaaa; font-family: "DejaVu Sans Mono", monospace;
  font-size: 16px; margin: 2em auto; padding: 0 1ch; max-width: 80ch; }
h1, h2, th { color: #ffffff; font-weight: normal; }
h1 { text-align: center; }
table { border-collapse: collapse; margin-bottom: 1.5em; width: 100%; }
th, td { padding: 0 1ch; text-align: left; }
td.n { text-align: right; }
a { color: #55ffff; }
p.none { color: #5555ff; }
/* A narrow window (a phone held upright): smaller text and gaps, so that a table keeps to the
   window's width (a time of day goes under its date). */
@media (max-width: 44em) {
  body { font-size: 12px; margin: 1em auto; }
  th, td { padding: 0 0.5ch; }
}
/* The page of a game: the game takes the whole window, as it does on its own page; the
   hall's words follow below it. */
body.watch { margin: 0; padding: 0; max-width: none; }
body.watch iframe { display: block; border: 0; width: 100%; height: 100vh; }
body.watch div { margin: 1em auto; padding: 0 1ch; max-width: 80ch; }
</style>
</head>
)";

// A string is taken without its JSON quotes; anything else is written as its JSON text, so the
// number 5 gives "5" and a null gives "null".
std::string text(const json& value) {
  if (value.is_string()) return escapeHtml(value.get<std::string>());
  return escapeHtml(value.dump());
}

// A time as the hall stamps it ("2027-01-05T00:00:00Z") in the page's words: "2027-01-05 00:00
// UTC", which breaks between the date and the time where a table is narrow.
std::string timeText(const json& stamp) {
  // A value that is not a string gives an empty cell, and one shorter than 16 characters is shown
  // as it came. The check also keeps substr(11, 5) from throwing on a short string.
  std::string t = stamp.is_string() ? stamp.get<std::string>() : "";
  if (t.size() >= 16) t = t.substr(0, 10) + " " + t.substr(11, 5) + " UTC";
  return escapeHtml(t);
}

// The last cell of an entry's row: the link to watch it, or, while its galaxy is today's, from
// when it can be watched ("from 2027-01-05 00:00 UTC", from the entry's "2027-01-05T00:00:00Z").
std::string watchCell(const json& e) {
  // The "watch" key must be present, if only as null, since operator[] on a const object does not
  // allow a missing key. "watchFrom" may be absent: the cell then reads just "from ".
  if (e["watch"].is_string()) return "<a href=\"" + text(e["watch"]) + "\">watch</a>";
  return "from " + timeText(e.value("watchFrom", json("")));
}

void table(std::string& page, const json& t) {
  // "deflectors" has to be a JSON boolean, as get<bool> throws on a number such as 1. A null day
  // marks the all-time table.
  page += "<h2>Level " + text(t["level"]) +
          (t["deflectors"].get<bool>() ? ", with deflector screens" : ", without deflector screens") +
          (t["day"].is_null() ? ", all time" : ", " + text(t["day"])) + "</h2>\n";
  if (t["entries"].empty()) {
    page += "<p class=\"none\">No games yet.</p>\n";
    return;
  }
  page += "<table>\n<tr><th>Place</th><th>Initials</th><th>Rating</th><th>Cruisers</th>"
          "<th>Years</th><th></th></tr>\n";
  // Places are counted from the order of the entries, which must arrive already ranked; equal
  // ratings still get successive places.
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

// Works in one pass over the input, so the & of an entity just written is not escaped again: "<&"
// becomes "&lt;&amp;". With both quotes replaced, the result can also stand inside a quoted
// attribute, as watchCell needs for its href.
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
  page += "<body>\n<h1>The hall of fame</h1>\n<p>Every game here was replayed by the hall "
          "from its recording before it was entered. The galaxy of " +
          text(hall["day"]) + " is today's: <code>zelmo --daily</code>. Its games can be "
          "watched from the next day, once its table has closed.</p>\n";
  for (const bool daily : {true, false}) {
    page += daily ? "<h1>Today</h1>\n" : "<h1>All time</h1>\n";
    for (const json& t : hall["tables"]) {
      // The two are equal exactly when the table belongs to the other section: a dated table gives
      // false, so it is skipped when daily is false.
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
      page += "<tr><td>" + timeText(e["received"]) + "</td><td>" + text(e["initials"]) +
              "</td><td class=\"n\">" + text(e["level"]) + "</td><td class=\"n\">" +
              text(e["rating"]) + "</td><td>" + watchCell(e) + "</td></tr>\n";
    }
    page += "</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

// The id is formatted from a number, so it goes into the links unescaped. Whether such a recording
// exists is not checked here.
std::string watchPage(long recording) {
  const std::string id = std::to_string(recording);
  std::string page = kHead;
  page += "<body class=\"watch\">\n"
          "<iframe src=\"/play/?watch=/recordings/" + id +
          ".cast\" title=\"the game\"></iframe>\n"
          "<div><h1>Game " + id + " of the hall of fame</h1>\n"
          "<p><a href=\"/\">The hall</a> &middot; <a href=\"/recordings/" + id +
          ".cast\">the recording</a> (it plays in asciinema too)</p></div>\n"
          "</body>\n</html>\n";
  return page;
}

}  // namespace hall
