// The hall over HTTP: every route with its statuses, the pages' escaping, the browser edition's
// files and nothing else; and the game's side: the hall's address, the player's line, the
// sending program that the game runs, and a send that never holds the game longer than its
// budget.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "driver/daily.h"
#include "hall/client.h"
#include "hall/page.h"
#include "hall/send_answer.h"
#include "tests/hall/hall_support.h"

namespace {

using hall_testing::ServedHall;
using hall_testing::TestHall;

TEST(HallHttp, ARecordingIsAnsweredWithItsStatusAndItsGamesCanBeFetchedAndWatched) {
  TestHall t;
  ServedHall served(t.service);
  httplib::Client c = served.client();
  // The cases run in this order against one hall: the 409 is the body just before it sent again. A
  // recording with nothing but a lost game is accepted too, but brings no entry. The last body is
  // 2097153 bytes, one more than the limit that ServedHall gives its routes.
  const struct {
    std::string body;
    int status;
  } cases[] = {
      {"not one", 400},
      {"FAKE 5\nwon 1 2 N 100 AB\ndiffers at the third key\n", 422},
      {"FAKE 5\nlost 1 2\n", 200},
      {"FAKE 3434006632 2026-12-25\nwon 1 2 N 4474 <&'\n", 200},
      {"FAKE 3434006632 2026-12-25\nwon 1 2 N 4474 <&'\n", 409},
      {std::string(2 * 1024 * 1024 + 1, 'x'), 413},
  };
  long recording = 0;
  nlohmann::json entry;
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.body.substr(0, 40));
    const auto res = c.Post("/api/recordings", c2.body, "application/x-asciicast");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c2.status) << res->body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    const auto answer = nlohmann::json::parse(res->body);
    EXPECT_EQ(answer.contains("error"), c2.status != 200) << res->body;
    // An accepted recording may have an empty list of games, as the lost one has; taking its first
    // element would leave nothing to compare the 409 with.
    if (c2.status == 200 && !answer["games"].empty()) {
      recording = answer["recording"];
      entry = answer["games"][0];
    }
    // The same game again is named as the entry it is.
    if (c2.status == 409) {
      EXPECT_EQ(answer["id"], entry["id"]) << res->body;
      EXPECT_EQ(answer["recording"], recording) << res->body;
    }
  }
  // Zero is still the starting value, so no accepted post brought an entry and the paths built
  // below would name nothing.
  ASSERT_NE(recording, 0);
  // The game is of today's galaxy: it is watched once its day is over.
  t.clock.advance(std::chrono::hours(24));

  const auto cast = c.Get("/recordings/" + std::to_string(recording) + ".cast");
  ASSERT_TRUE(cast);
  EXPECT_EQ(cast->status, 200);
  // The recording comes back byte for byte, with the initials unescaped; escaping belongs to the
  // page alone.
  EXPECT_EQ(cast->body, "FAKE 3434006632 2026-12-25\nwon 1 2 N 4474 <&'\n");
  EXPECT_EQ(cast->get_header_value("Content-Type"), "application/x-asciicast");
  EXPECT_EQ(cast->get_header_value("X-Content-Type-Options"), "nosniff");
  const auto watch = c.Get("/watch/" + std::to_string(recording));
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->status, 200);
  EXPECT_NE(watch->body.find("/play/?watch=/recordings/" + std::to_string(recording) + ".cast"),
            std::string::npos);

  // The page shows the initials as text, never as markup.
  const auto page = c.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"),
            std::string::npos);
  // Both halves are needed: the raw initials must be absent and the escaped ones present, or a
  // page that left the entry out would pass.
  EXPECT_EQ(page->body.find("<&'"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;&amp;&#39;"), std::string::npos);
  EXPECT_NE(page->body.find("href=\"/watch/" + std::to_string(recording) + "\""), std::string::npos);

  // The day has to be named, because the clock has moved on to the 26th; level 2 is the second
  // number of the "won 1 2" line.
  const auto json = c.Get("/api/hall?level=2&day=2026-12-25");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 200);
  const auto hall = nlohmann::json::parse(json->body);
  EXPECT_EQ(hall["tables"].size(), 4u);
  EXPECT_EQ(hall["tables"][0]["entries"][0]["initials"], "<&'");
}

TEST(HallHttp, TheGamesOfTodaysGalaxyAreWatchedFromTheNextDay) {
  using std::chrono::hours;
  using std::chrono::seconds;
  TestHall t;
  ServedHall served(t.service);
  httplib::Client c = served.client();
  auto seedOf = [](const char* day) {
    // Takes the seed from the program's own function, so that the bodies below belong to the
    // galaxy of the day they are meant for.
    return std::to_string(driver::dailySeed(*driver::parseDay(day)));
  };
  // The galaxy of a day is that day's seed, whatever the header says of it.
  const struct {
    std::string body;
    const char* initials;
  } games[] = {
      {"FAKE " + seedOf("2026-12-25") + " 2026-12-25\nwon 1 1 N 500 DAY\n", "DAY"},
      {"FAKE " + seedOf("2026-12-25") + "\nkeys 1\nwon 1 1 N 400 SEE\n", "SEE"},
      {"FAKE " + seedOf("2026-12-25") + " 2026-12-24\nkeys 2\nwon 1 1 N 300 OLD\n", "OLD"},
      {"FAKE " + seedOf("2026-12-24") + " 2026-12-24\nwon 1 1 N 200 YES\n", "YES"},
      {"FAKE " + seedOf("2026-12-26") + "\nwon 1 1 N 100 TMR\n", "TMR"},
      {"FAKE 5\nwon 1 1 N 50 ANY\n", "ANY"},
  };
  // Both maps go by the initials, which differ in all six games, so that the moments below can
  // name the hidden games by them.
  std::map<std::string, long> recordings;
  std::map<std::string, std::string> bodies;
  for (const auto& g : games) {
    const auto res = c.Post("/api/recordings", g.body, "text/plain");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto answer = nlohmann::json::parse(res->body);
    recordings[g.initials] = answer["recording"];
    bodies[g.initials] = g.body;
    // The answer to the player says it too.
    const bool today = g.body.starts_with("FAKE " + seedOf("2026-12-25"));
    // The seed decides and not the header: SEE names no day and OLD names the day before, yet both
    // are held back with DAY. TMR has tomorrow's seed and can still be watched, since its day has
    // not begun.
    EXPECT_EQ(answer["watch"].is_null(), today) << res->body;
    EXPECT_EQ(answer["watchFrom"], today ? nlohmann::json("2026-12-26T00:00:00Z") : nlohmann::json())
        << res->body;
  }
  const auto morning = hall_testing::christmasMorning();
  // 10:00 on the 25th and 14 hours more is 00:00 UTC on the 26th, the first moment of the next
  // day.
  const auto midnight = morning + hours(14);
  // One second before midnight the three games of the 25th are still hidden. At midnight they open
  // and TMR, whose day now begins, closes until the 27th. A day later nothing is hidden, so there
  // is no date to give.
  const struct {
    std::chrono::system_clock::time_point now;
    std::set<std::string> hidden;
    const char* from;  // when the hidden ones can be watched
  } moments[] = {
      {morning, {"DAY", "SEE", "OLD"}, "2026-12-26"},
      {midnight - seconds(1), {"DAY", "SEE", "OLD"}, "2026-12-26"},
      {midnight, {"TMR"}, "2026-12-27"},
      {midnight + hours(24), {}, ""},
  };
  for (const auto& m : moments) {
    // Nothing is posted again between the moments: whether a game can be watched has to follow
    // from the clock at the time of the request.
    t.clock.set(m.now);
    const std::string stamp = std::string(m.from) + "T00:00:00Z";
    const std::string said = std::string("from ") + m.from + " 00:00 UTC";
    const auto api = c.Get("/api/hall?level=1");
    const auto page = c.Get("/");
    ASSERT_TRUE(api && page);
    const auto latest = nlohmann::json::parse(api->body)["latest"];
    // The search through `latest` further down passes over entries with other initials, so a game
    // missing from the list would go unnoticed there; this count stops the test first.
    ASSERT_EQ(latest.size(), std::size(games));
    for (const auto& [initials, id] : recordings) {
      const bool hidden = m.hidden.contains(initials);
      SCOPED_TRACE(initials + " at " + t.service.today() + (hidden ? " (hidden)" : ""));
      const std::string watch = "/watch/" + std::to_string(id);
      // The watch page and the recording itself are both asked for, because a hidden game must not
      // be had by the other path.
      for (const std::string& path : {watch, "/recordings/" + std::to_string(id) + ".cast"}) {
        const auto res = c.Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, hidden ? 403 : 200) << path;
        if (hidden) {
          const auto refusal = nlohmann::json::parse(res->body, nullptr, false);
          EXPECT_NE(refusal.value("error", "").find(said), std::string::npos) << res->body;
          EXPECT_EQ(refusal.value("watchFrom", ""), stamp) << res->body;
        } else if (path != watch) {
          EXPECT_EQ(res->body, bodies[initials]);
        }
      }
      for (const auto& e : latest) {
        if (e["initials"] != initials) continue;
        // A json value made without contents is null, which is what `watch` holds for a hidden
        // game and `watchFrom` for an open one.
        const nlohmann::json none;
        EXPECT_EQ(e["watch"], hidden ? none : nlohmann::json(watch)) << e.dump();
        EXPECT_EQ(e["watchFrom"], hidden ? nlohmann::json(stamp) : none) << e.dump();
      }
      // The link must be missing exactly when the game is hidden: both sides are true or both are
      // false.
      EXPECT_EQ(page->body.find("href=\"" + watch + "\"") == std::string::npos, hidden);
    }
    EXPECT_EQ(page->body.find(said) != std::string::npos, !m.hidden.empty()) << said;
  }
}

TEST(HallHttp, EveryOtherRequestIsRefusedInJsonAndNamesNoFile) {
  TestHall t;
  hall::WebFiles web;
  // The files live in this map and not on the disk; the last two members, left empty here, are for
  // compressed copies.
  web.files["index.html"] = {"text/html; charset=utf-8", "<p>the game</p>", {}, {}};
  web.files["zelmo.js"] = {"text/javascript", "// the game", {}, {}};
  ServedHall served(t.service, web);
  httplib::Client c = served.client();
  // February 30 has the form of a date but is not in the calendar, and the recording number of
  // twenty nines is too large for 64 bits: both must be refused like any other bad value.
  // hall.sqlite is the real name of the database in the test's directory, so the paths that try to
  // climb to it name a file that exists.
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/api/hall?level=5", 400},
      {"/api/hall?level=x", 400},
      {"/api/hall?level=", 400},
      {"/api/hall?day=2026-02-30", 400},
      {"/api/hall?day=yesterday", 400},
      {"/recordings/1.cast", 404},
      {"/recordings/99999999999999999999.cast", 404},
      {"/recordings/../../etc/passwd", 404},
      {"/watch/1", 404},
      {"/watch/abc", 404},
      {"/play/../hall.sqlite", 404},
      {"/play/%2e%2e/hall.sqlite", 404},
      {"/play/sub/zelmo.js", 404},
      {"/play/nothing.js", 404},
      {"/hall.sqlite", 404},
      {"/play/", 200},
      {"/play/zelmo.js", 200},
      {"/play", 302},
  };
  for (const auto& c2 : cases) {
    SCOPED_TRACE(c2.path);
    const auto res = c.Get(c2.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c2.status);
    if (c2.status >= 400) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
      // With exceptions turned off, a body that is not JSON parses to a discarded value that
      // contains nothing, so the check fails in its place instead of throwing out of the loop.
      EXPECT_TRUE(nlohmann::json::parse(res->body, nullptr, false).contains("error"));
    }
  }
  EXPECT_EQ(c.Get("/play/")->body, "<p>the game</p>");
  EXPECT_EQ(c.Get("/play/zelmo.js")->get_header_value("Content-Type"), "text/javascript");
  // A known path with a method that it does not serve is answered as an unknown one.
  EXPECT_EQ(c.Post("/", "x", "text/plain")->status, 404);
  EXPECT_EQ(c.Delete("/api/recordings")->status, 404);
}

TEST(HallHttp, AnswersGoCompressedToAClientThatTakesGzipAndOnlyThen) {
  TestHall t;
  hall::WebFiles web;
  const std::string script(40000, ';');
  web.files["index.html"] = {"text/html; charset=utf-8", "<p>the game</p>", {}, {}};
  // This is the one file that is given a gzip copy. The hall's own page and its JSON have none
  // here and are still expected compressed, while the game's index.html goes out plain.
  web.files["zelmo.js"] = {"text/javascript", script, hall::gzipped(script), {}};
  web.files["zelmo.wasm"] = {"application/wasm", std::string(5000, '\0'), {}, {}};
  ServedHall served(t.service, web);
  const struct {
    const char* path;
    const char* accepts;
    bool compressed;
  } cases[] = {
      {"/", "gzip", true},
      {"/", "deflate, gzip;q=0.5", true},
      {"/", "gzip;q=0", false},
      {"/", "identity", false},
      {"/api/hall", "br, gzip", true},
      {"/play/zelmo.js", "gzip", true},
      {"/play/zelmo.js", "", false},
      {"/play/zelmo.wasm", "gzip", false},         // not a text
      {"/play/", "gzip", false},                   // no compressed copy kept of it
      {"/api/hall?level=9", "gzip", false},        // a refusal: too short to be worth it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " with Accept-Encoding: " + c.accepts);
    // The bytes as sent, and as a client that takes nothing compressed gets them.
    httplib::Client raw = served.client();
    // httplib would otherwise unpack the body by itself, and the size check below would compare
    // plain text with plain text.
    raw.set_decompress(false);
    const auto sent = raw.Get(c.path, {{"Accept-Encoding", c.accepts}});
    const auto plain = served.client().Get(c.path, {{"Accept-Encoding", "identity"}});
    ASSERT_TRUE(sent && plain);
    EXPECT_EQ(sent->status, plain->status);
    // httplib gives an empty string for a header that is absent, so "" stands for an answer
    // without Content-Encoding.
    EXPECT_EQ(sent->get_header_value("Content-Encoding"), c.compressed ? "gzip" : "");
    if (!c.compressed) {
      EXPECT_EQ(sent->body, plain->body);
      continue;
    }
    EXPECT_LT(sent->body.size(), plain->body.size());
    // Without it a cache could keep the gzip answer and hand it to a client that does not take
    // gzip.
    EXPECT_EQ(sent->get_header_value("Vary"), "Accept-Encoding");
    // The same bytes, once a client takes them apart.
    const auto taken = served.client().Get(c.path, {{"Accept-Encoding", c.accepts}});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, plain->body);
  }
  EXPECT_EQ(served.client().Get("/play/zelmo.js")->body, script);
  const auto head = served.client().Head("/");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
}

// What a command prints when given the bytes on its input.
std::string filtered(const std::string& command, const std::string& input,
                     const std::filesystem::path& dir) {
  // popen opens a pipe in one direction, used here for the output, so the input goes through a
  // file. The stream that writes it is a temporary and is closed at the end of its statement,
  // before the command starts to read.
  const std::filesystem::path in = dir / "filter-input";
  { std::ofstream(in, std::ios::binary) << input; }
  std::string out;
  // A command that cannot run gives an empty string and not an error, which is why the test below
  // looks for brotli before it relies on this.
  if (FILE* pipe = popen((command + " < '" + in.string() + "'").c_str(), "r")) {
    char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) out.append(block, n);
    pclose(pipe);
  }
  return out;
}

TEST(HallHttp, ThePagesFilesGoAsTheBuildCompressedThemInTheEncodingTheClientTakes) {
  if (std::system("command -v brotli > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "brotli is not installed (Debian package brotli; tools/install-deps tests)";
  }
  TestHall t;
  // The page's folder as the build leaves it: each file with FILE.gz and FILE.br beside it
  // (the module's text is random, so that its compressed copies are nothing like it).
  testing_support::TempDir page;
  std::string module(60000, '\0');
  std::uint32_t x = 12345;
  // The multiplication wraps at 32 bits, and the shift is done before the mask, so a character is
  // the low six bits of the top byte. The first x is 3554416254, whose top byte is 211, which
  // gives 19. The start is fixed, so each run has the same bytes; two bits of every eight stay
  // zero, which leaves the compressors something to save.
  for (char& c : module) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24 & 0x3F);
  const std::map<std::string, std::string> files = {
      {"index.html", "<!DOCTYPE html><p>the game</p>" + std::string(3000, ' ')},
      {"zelmo.wasm", module}};
  for (const auto& [name, bytes] : files) {
    page.write(name, bytes);
    // Both copies must be in the folder before loadWebFiles reads it below.
    page.write(name + ".gz", hall::gzipped(bytes));
    page.write(name + ".br", filtered("brotli -c", bytes, page.path()));
  }
  ServedHall served(t.service, hall::loadWebFiles(page.path().string()));
  // br is chosen over gzip even where the client lists it last, and q=0 rules it out although it
  // is named. An empty header and "identity" both get the original bytes.
  const struct {
    const char* path;
    const char* accepts;
    const char* encoding;  // as sent: br, gzip or none
  } cases[] = {
      {"/play/zelmo.wasm", "br", "br"},
      {"/play/zelmo.wasm", "gzip, deflate, br", "br"},
      {"/play/zelmo.wasm", "gzip", "gzip"},
      {"/play/zelmo.wasm", "br;q=0, gzip", "gzip"},
      {"/play/zelmo.wasm", "", ""},
      {"/play/zelmo.wasm", "identity", ""},
      {"/play/", "br", "br"},
      {"/play/index.html", "gzip", "gzip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " with Accept-Encoding: " + c.accepts);
    httplib::Client raw = served.client();
    raw.set_decompress(false);
    const auto sent = raw.Get(c.path, {{"Accept-Encoding", c.accepts}});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    const std::string path = c.path;
    // Six is the length of "/play/": "/play/zelmo.wasm" leaves "zelmo.wasm", the key in `files`.
    // The bare folder stands for its index.html.
    const std::string name = path == "/play/" ? "index.html" : path.substr(6);
    EXPECT_EQ(sent->get_header_value("Content-Type"),
              name == "zelmo.wasm" ? "application/wasm" : "text/html; charset=utf-8");
    EXPECT_EQ(sent->get_header_value("Content-Encoding"), c.encoding);
    // Asked for before the plain cases leave the loop: an uncompressed answer must carry it too,
    // since another client would get other bytes from the same path.
    EXPECT_EQ(sent->get_header_value("Vary"), "Accept-Encoding");
    const std::string& original = files.at(name);
    if (std::string(c.encoding).empty()) {
      EXPECT_EQ(sent->body, original);
      continue;
    }
    EXPECT_LT(sent->body.size(), original.size());
    // The same bytes, once a client takes them apart.
    const auto taken = served.client().Get(c.path, {{"Accept-Encoding", c.accepts}});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->body, original);
  }
  // The compressed copies are no files of the page's own.
  EXPECT_EQ(served.client().Get("/play/zelmo.wasm.br")->status, 404);
  EXPECT_EQ(served.client().Get("/play/index.html.gz")->status, 404);
}

TEST(HallHttp, TooManyWaitingIsA503WithRetryAfter) {
  hall::ServiceLimits limits;
  // One replay at a time and no place to wait, so a second recording is turned away while the
  // first is being replayed.
  limits.verifying = 1;
  limits.waiting = 0;
  TestHall t(limits);
  ServedHall served(t.service);
  httplib::Client slow = served.client();
  std::thread first([&] { slow.Post("/api/recordings", "FAKE 1\nsleep 800\n", "text/plain"); });
  // Gives the first post time to reach the verifier. The second then arrives about 200 ms into a
  // replay of 800 ms; without the pause it could come first and be accepted.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto busy = served.client().Post("/api/recordings", "FAKE 2\n", "text/plain");
  // Joined before the first ASSERT, because that returns from the test on failure, and destroying
  // a thread that was not joined ends the whole program.
  first.join();
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->get_header_value("Retry-After"), "2");
}

TEST(HallClient, ReadsTheHallsAddress) {
  // A missing port becomes 80 or 443 by the scheme, the brackets of an IPv6 address are not part
  // of the host, and the base loses its last slash: "/club/" becomes "/club" and "/" becomes
  // empty.
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* base;
  } good[] = {
      {"http://hall.example.org", "http", "hall.example.org", 80, ""},
      {"http://hall.example.org/", "http", "hall.example.org", 80, ""},
      {"https://hall.example.org", "https", "hall.example.org", 443, ""},
      {"http://127.0.0.1:8080", "http", "127.0.0.1", 8080, ""},
      {"http://[::1]:8080/club/", "http", "::1", 8080, "/club"},
      {"http://[::1]/", "http", "::1", 80, ""},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.url);
    const auto a = hall::parseHallUrl(g.url);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->scheme, g.scheme);
    EXPECT_EQ(a->host, g.host);
    EXPECT_EQ(a->port, g.port);
    EXPECT_EQ(a->base, g.base);
    // What the game hands its sending program reads back to the same address.
    const auto again = hall::parseHallUrl(hall::urlOf(*a));
    // The host is kept without brackets, so urlOf has to put them back around ::1, or its colons
    // would be confused with the one before the port.
    ASSERT_TRUE(again) << hall::urlOf(*a);
    EXPECT_EQ(std::tie(again->scheme, again->host, again->port, again->base),
              std::tie(a->scheme, a->host, a->port, a->base));
  }
  // 0 and 65536 lie just outside the range of ports. An IPv6 address needs both its brackets, and
  // a user name, a blank or a semicolon makes the whole address invalid, not just the part that
  // holds it.
  for (const char* bad : {"", "hall.example.org", "ftp://h", "http://", "http://:80",
                          "http://h:0", "http://h:65536", "http://h:x", "http://h:",
                          "http://user@h", "http://h h", "http://[::1", "http://::1:80",
                          "http://h;rm -rf/"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(hall::parseHallUrl(bad));
  }
}

TEST(HallClient, TellsThePlayerInOneLineWhatBecameOfTheGame) {
  // 11, 12, 13 and 111 take "th" whatever their last digit, while 21 and 102 go by it: 102 ends in
  // 02 and gives "102nd", 111 ends in 11 and gives "111th".
  const std::pair<long, const char*> ordinals[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"},
                                                   {11, "11th"}, {12, "12th"}, {13, "13th"},
                                                   {21, "21st"}, {102, "102nd"}, {111, "111th"}};
  for (const auto& [n, text] : ordinals) EXPECT_EQ(hall::ordinal(n), text);

  // A place of today goes before the one of all time: 3 and 40 give "3rd of today's". With today
  // null the other is used, and a level 0 game is passed over for the next. An error gets a
  // capital and a full stop, and a body that is not JSON leaves just the status to tell. Control
  // characters become blanks, so that an answer cannot move the cursor or clear the player's
  // screen.
  const struct {
    int status;
    const char* body;
    const char* line;
  } cases[] = {
      {200, R"({"games": [{"level": 1, "today": 3, "allTime": 40}]})",
       "In the hall of fame: 3rd of today's level 1."},
      {200, R"({"games": [{"level": 0, "today": 1}, {"level": 4, "today": null, "allTime": 12}]})",
       "In the hall of fame: 12th of level 4."},
      {200, R"({"games": []})", "The hall of fame keeps no game of this recording: it has no won game."},
      {409, R"({"error": "this game is in the hall of fame already, as entry 12", "id": 12})",
       "This game is in the hall of fame already, as entry 12."},
      {422, R"({"error": "at 3.5 s the screen differs at row 2"})", "At 3.5 s the screen differs at row 2."},
      {503, "<html>busy</html>", "The hall of fame answered 503."},
      {400, R"({"error": "two\nlines\u001b[2J"})", "Two lines [2J."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(hall::outcomeLine(c.status, c.body), c.line);
  }
}

TEST(HallClient, ReadsOnlyAWholeAnswerOfTheSender) {
  // An answer starts with a line that must be ended by its newline: "answered 200" alone may be a
  // text cut short and counts as none. The status has three digits. What follows that line is the
  // body, kept with its own newlines, whereas "unreached" allows nothing after its line.
  const struct {
    const char* text;
    bool answer;
    bool reached;
    int status;
    const char* body;
  } cases[] = {
      {"answered 200\n{\"games\": []}", true, true, 200, "{\"games\": []}"},
      {"answered 503\n", true, true, 503, ""},
      {"answered 200\nline one\nline two\n", true, true, 200, "line one\nline two\n"},
      {"unreached Connection\n", true, false, 0, ""},
      {"", false, false, 0, ""},
      {"answered 200", false, false, 0, ""},
      {"answered 20x\n", false, false, 0, ""},
      {"answered 42\n", false, false, 0, ""},
      {"unreached Read\nmore\n", false, false, 0, ""},
      {"usage: zelmo-send URL\n", false, false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto posted = hall::readAnswer(c.text);
    // Stops here on a mismatch, so that the fields below are read from an answer that is there.
    ASSERT_EQ(posted.has_value(), c.answer);
    if (!posted) continue;
    EXPECT_EQ(posted->reached, c.reached);
    EXPECT_EQ(posted->status, c.status);
    EXPECT_EQ(posted->body, c.body);
  }
  hall::Posted unreached;
  unreached.why = "two\nwords";
  // The newline in the reason has to become a blank, since readAnswer refuses an "unreached" text
  // of more than one line.
  EXPECT_EQ(hall::answerText(unreached), "unreached two words\n");
  hall::Posted answered{true, 422, "{}\n", ""};
  EXPECT_EQ(hall::readAnswer(hall::answerText(answered))->body, "{}\n");
}

TEST(HallClient, LooksForTheSenderBesideTheGameThenInLibexecAndNeverOnThePath) {
  const testing_support::TempDir dir;
  const std::filesystem::path bin = dir.path() / "bin";
  const std::filesystem::path libexec = dir.path() / "libexec" / "zelmo";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(libexec);
  // The order counts, as findSender takes the first of these that can be run. The second is
  // reached from the folder above the game's own: bin/zelmo leads to libexec/zelmo/zelmo-send.
  EXPECT_EQ(hall::senderPlaces(bin / "zelmo"),
            (std::vector<std::filesystem::path>{bin / "zelmo-send", libexec / "zelmo-send"}));
  // Without the game's own path there is nowhere to look, and the result is empty instead of a
  // bare name that a search of the PATH could resolve.
  EXPECT_TRUE(hall::senderPlaces("").empty());
  EXPECT_EQ(hall::findSender(""), std::filesystem::path());
  // None there: the first place, which a send names as missing.
  EXPECT_EQ(hall::findSender(bin / "zelmo"), bin / "zelmo-send");
  // A new file from ofstream has no execute bit, so the mode is set separately; used on a file
  // that exists, it rewrites it and makes it executable.
  const auto executable = [](const std::filesystem::path& file) {
    std::ofstream(file) << "#!/bin/sh\n";
    ::chmod(file.c_str(), 0755);
  };
  executable(libexec / "zelmo-send");
  EXPECT_EQ(hall::findSender(bin / "zelmo"), libexec / "zelmo-send");
  // A file that cannot be run is passed over.
  std::ofstream(bin / "zelmo-send") << "#!/bin/sh\n";
  EXPECT_EQ(hall::findSender(bin / "zelmo"), libexec / "zelmo-send");
  executable(bin / "zelmo-send");
  EXPECT_EQ(hall::findSender(bin / "zelmo"), bin / "zelmo-send");
}

// Stand-ins for the sending program, each a shell script that says what it was given (its
// arguments, its standard input, its open descriptors) into files beside it and answers as the
// case says.
TEST(HallClient, RunsTheSenderWithTheRecordingOnAPipeAndTellsThePlayerWhatItAnswered) {
  const testing_support::TempDir dir;
  const auto hall = *hall::parseHallUrl("http://[::1]:8080/club/");
  // A descriptor of the game's own, as the player's lock is: the sender must not hold it.
  const int opened = ::open((dir.path() / "lock").c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(opened, 0);
  // F_DUPFD gives the lowest free descriptor from 50 up, with close-on-exec off, so a started
  // program would inherit it unless the send closes it. The high number also keeps it apart from
  // the ones the shell opens for itself.
  const int gameFile = ::fcntl(opened, F_DUPFD, 50);
  ::close(opened);
  ASSERT_GE(gameFile, 50);
  std::string recording;
  // Over 600 KiB is far more than a pipe holds by default on Linux (64 KiB), so the send has to
  // keep writing while the script reads. The running numbers make a lost or repeated piece show in
  // the comparison.
  for (int i = 0; recording.size() < 600 * 1024; ++i) recording += "[" + std::to_string(i) + "]\n";
  const std::string kept = "/home/p/game.cast";
  const std::string unreached = "The hall of fame at ::1 cannot be reached";
  const struct {
    const char* name;
    const char* answer;  // the script's last commands; none: no script at all
    std::string line;
    bool reached;
  } cases[] = {
      {"placed", R"(printf 'answered 200\n{"games": [{"level": 3, "today": 2}]}')",
       "In the hall of fame: 2nd of today's level 3.", true},
      {"refused", R"(printf 'answered 422\n{"error": "at 1.5 s the screen differs"}')",
       "At 1.5 s the screen differs.", true},
      {"unreached", "printf 'unreached Connection\n'",
       unreached + "; the recording is kept: " + kept, false},
      {"silent", "exit 1",
       unreached + ": zelmo-send gave no answer; the recording is kept: " + kept, false},
      {"garbled", "echo hello",
       unreached + ": zelmo-send gave no answer; the recording is kept: " + kept, false},
      {"missing", nullptr,
       unreached + ": zelmo-send is not installed with the game; the recording is kept: " + kept,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path said = dir.path() / c.name;
    const std::filesystem::path script = dir.path() / (std::string(c.name) + "-send");
    // The "missing" case writes no script, so the path given to sendRecording names nothing.
    if (c.answer != nullptr) {
      // `$$` is the shell's own process, so the listing shows what the sender was started with.
      // cat returns when its input ends, so the answer comes only after the game has closed its
      // end of the pipe.
      std::ofstream(script) << "#!/bin/sh\n"
                            << "printf '%s\\n' \"$@\" > '" << said.string() << ".args'\n"
                            << "ls -l /proc/$$/fd > '" << said.string() << ".fds'\n"
                            << "cat > '" << said.string() << ".in'\n"
                            << c.answer << "\n";
      ::chmod(script.c_str(), 0755);
    }
    const hall::Sent sent = hall::sendRecording(script, hall, recording, kept);
    EXPECT_EQ(sent.line, c.line);
    EXPECT_EQ(sent.reached, c.reached);
    if (c.answer == nullptr) continue;
    // The address and the budget as two arguments, the whole recording on its input, errors
    // to /dev/null, never onto the game's screen, and none of the game's descriptors.
    EXPECT_EQ(testing_support::readFile(said.string() + ".args"), "http://[::1]:8080/club\n5000\n");
    EXPECT_EQ(testing_support::readFile(said.string() + ".in"), recording);
    const std::string fds = testing_support::readFile(said.string() + ".fds");
    // The blank before the 2 keeps descriptor 12 from matching.
    EXPECT_NE(fds.find(" 2 -> /dev/null"), std::string::npos) << fds;
    // Looks for the file by name, which finds it under any number; the next check looks for the
    // number, whatever it points to.
    EXPECT_EQ(fds.find((dir.path() / "lock").string()), std::string::npos) << fds;
    EXPECT_EQ(fds.find(" " + std::to_string(gameFile) + " -> "), std::string::npos) << fds;
  }
  ::close(gameFile);
  // A sender that ends without reading the recording: the game's writes to it fail, and the
  // game goes on (SIGPIPE would end it).
  const std::filesystem::path deaf = dir.path() / "deaf-send";
  std::ofstream(deaf) << "#!/bin/sh\nexit 3\n";
  ::chmod(deaf.c_str(), 0755);
  EXPECT_EQ(hall::sendRecording(deaf, hall, recording, kept).line,
            unreached + ": zelmo-send gave no answer; the recording is kept: " + kept);
  // One that answers and then stays, as no sender should: the game waits for it no longer
  // than its budget, and ends it.
  const std::filesystem::path lingering = dir.path() / "lingering-send";
  // Closing its output shows the reader that the answer is complete, though the process lives on.
  // The second exec puts sleep in the shell's place, so that ending this one process leaves no
  // sleeping child behind.
  std::ofstream(lingering) << "#!/bin/sh\ncat >/dev/null\nprintf 'unreached Read\\n'\n"
                           << "exec >&-\nexec sleep 30\n";
  ::chmod(lingering.c_str(), 0755);
  const auto start = std::chrono::steady_clock::now();
  // The answer that was read still counts although the sender had to be ended: the line is that of
  // an unreached hall, not of a sender that gave no answer.
  EXPECT_EQ(hall::sendRecording(lingering, hall, recording, kept, std::chrono::milliseconds(1000)).line,
            unreached + "; the recording is kept: " + kept);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  // Every sender was reaped.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(HallClient, SendsARecordingAndNeverWaitsLongerThanItsBudget) {
  TestHall t;
  ServedHall served(t.service);
  const auto address = *hall::parseHallUrl(served.url());
  // The real sender, over HTTP to the served hall. The seed and the day are those of the test's
  // clock, so the game stands in today's table, the first one there.
  const hall::Sent sent = hall::sendRecording(
      ZELMO_SEND, address, "FAKE 3434006632 2026-12-25\nwon 1 1 N 8040 AB\n", "game.cast");
  EXPECT_TRUE(sent.reached);
  EXPECT_EQ(sent.line, "In the hall of fame: 1st of today's level 1.");

  // Nobody listening.
  const int closed = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one at bind, and getsockname reads back which.
  // A socket that is bound but not listening has connections refused, and holding it keeps the
  // port from other programs.
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
  socklen_t size = sizeof where;
  ::getsockname(closed, reinterpret_cast<sockaddr*>(&where), &size);
  const int port = ntohs(where.sin_port);
  hall::HallAddress nobody = address;
  nobody.port = port;
  nobody.host = "127.0.0.1";
  const hall::Sent refused = hall::sendRecording(ZELMO_SEND, nobody, "FAKE 1\n", "/home/p/game.cast");
  EXPECT_FALSE(refused.reached);
  EXPECT_EQ(refused.line,
            "The hall of fame at 127.0.0.1 cannot be reached; the recording is kept: /home/p/game.cast");

  // A hall that takes the connection and never answers holds the player for the budget only,
  // and leaves the game no child to reap: the send goes on by itself.
  ASSERT_EQ(::listen(closed, 4), 0);
  // The same socket listens from here on: the system completes connections into its queue by
  // itself, but nothing accepts or answers them, so the sender connects and then waits.
  const auto start = std::chrono::steady_clock::now();
  const hall::Sent silent = hall::sendRecording(ZELMO_SEND, nobody, "FAKE 1\n", "game.cast",
                                                std::chrono::milliseconds(1000));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(silent.reached);
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  // The lower bound shows that the send did wait on the silent hall; one that failed at once, as
  // with the refused connection above, would also pass the upper one.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  ::close(closed);
}

}  // namespace
