// Writing and reading the asciicast lines. Every line is checked before it is parsed (its
// nesting, at most that of the format), so that no line can make the parser go deep, and the
// whole file is bounded in size before anything is read.
#include "recording/cast.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "driver/daily.h"

#ifndef ZELMO_PROGRAM_VERSION
// Stands in when the build defines no version. The value ends up as "program" in each header,
// where reading refuses more than 64 bytes.
#define ZELMO_PROGRAM_VERSION "1.2"
#endif

namespace recording {

// The lines are read and written as documents that keep their keys in order: the header is
// written in asciinema's order, and one kind of document for both ways keeps one copy of the
// JSON library's code in the program.
using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kLongestKey = 16;
// Times beyond a year of play are no times of a sitting.
constexpr double kLongestTime = 366.0 * 24 * 3600;
// Measured on the base64 text, before decoding: 65536 characters stand for at most 49152 bytes of
// score file.
constexpr std::size_t kLongestScores = 64 * 1024;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and writes them as four characters of six bits, with '=' for the
// places that a short last group leaves without a byte. The single byte 0x4D gives n = 0x4D0000,
// the indices 19 and 16, and so "TQ==".
std::string base64(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The casts to unsigned char keep a byte above 0x7F from being sign-extended over the other
    // bits of the group.
    std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(n >> 18) & 63];
    out += kBase64[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
  }
  return out;
}

// Strict inverse of base64(): a length that is no multiple of four, a space, a line break or a
// misplaced '=' gives nothing. Empty text is valid and gives an empty string, which callers must
// tell apart from nothing.
std::optional<std::string> unbase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t n = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      const char* at = c == '=' ? nullptr : std::strchr(kBase64, c);
      // Padding counts only in the last two places of the last group. The shift still happens, so
      // that n has its 24 bits and the bytes below stand where they should.
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        n <<= 6;
        continue;
      }
      // strchr also finds the terminating zero of the table, so a zero byte in the text needs its
      // own test, or it would pass as index 64. The test of pad refuses a digit after padding, as
      // in "TQ=Q".
      if (at == nullptr || c == '\0' || pad > 0) return std::nullopt;
      n = (n << 6) | static_cast<std::uint32_t>(at - kBase64);
    }
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

// Never returns, so the code after a failed check may use the value without testing it again.
[[noreturn]] void refuse(std::size_t line, const std::string& why) {
  throw NotARecording("line " + std::to_string(line) + ": " + why);
}

// The deepest nesting of arrays and objects in a line, read without parsing it.
std::size_t nesting(std::string_view text) {
  // Brackets inside strings do not count: [1,"i","[["] has depth 1. Brackets are not matched by
  // kind here, as the parser refuses a mismatch later; the guard on depth keeps a stray closing
  // one from wrapping the unsigned count.
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        // The character after a backslash is passed over, so an escaped quote does not end the
        // string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The depth is tested first, since the parser must not see a line that fails it. Parsing runs
// without exceptions and hands back a discarded value on an error, which becomes a NotARecording
// with the line's number. An empty line is refused too.
json parseLine(std::string_view text, std::size_t line, std::size_t deepest) {
  if (nesting(text) > deepest) refuse(line, "nested deeper than a recording's lines are");
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) refuse(line, "not JSON (or not UTF-8)");
  return value;
}

// An event's line as the parser reads it, value by value: whether it is [time, type, data]
// with a number and two texts, and those three. No document is built for the line, and the
// data, most of the line, is taken from the parser as it stands. A line of another shape is
// read to its end all the same, so that a line that is no JSON at all says so.
class EventLine : public nlohmann::json_sax<json> {
 public:
  explicit EventLine(std::string& data) : data_(data) {}

  // True when the line was an event of the right shape (time(), type() and the data are its).
  bool isEvent() const { return shaped_ && index_ == 3; }
  double time() const { return time_; }
  const std::string& type() const { return type_; }

  bool null() override { return scalar(false); }
  bool boolean(bool) override { return scalar(false); }
  bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return number(v); }
  bool string(string_t& v) override {
    if (inEvent() && index_ == 1) type_ = v;
    if (inEvent() && index_ == 2) data_.swap(v);
    return scalar(inEvent() && (index_ == 1 || index_ == 2));
  }
  bool binary(binary_t&) override { return scalar(false); }
  bool start_object(std::size_t) override {
    shaped_ = false;
    ++depth_;
    return true;
  }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ > 0 || started_) shaped_ = false;
    started_ = true;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // A value straight inside the event's array.
  bool inEvent() const { return shaped_ && depth_ == 1; }
  bool number(double v) {
    if (inEvent() && index_ == 0) time_ = v;
    return scalar(inEvent() && index_ == 0);
  }
  // A value that is not a container: in its place in the event, or not.
  bool scalar(bool inPlace) {
    if (!inPlace) {
      shaped_ = false;
    } else {
      ++index_;
    }
    return true;
  }

  std::string& data_;
  std::string type_;
  double time_ = 0;
  int depth_ = 0;
  int index_ = 0;  // the values of the event's array read so far
  bool started_ = false;
  bool shaped_ = true;
};

// A number of the header that is an integer, compared as the library compares it with an
// integer (an unsigned one taken as signed): got out of the document rather than compared with
// a document made of the other number, which would take the library's comparisons into the
// program.
std::int64_t integer(const json& value) { return value.get<std::int64_t>(); }

Header headerOf(const json& h, std::size_t line) {
  if (!h.is_object()) refuse(line, "the header is not a JSON object");
  const auto version = h.find("version");
  if (version == h.end() || !version->is_number_integer()) {
    refuse(line, "not an asciicast header (no version)");
  }
  if (integer(*version) != 2) refuse(line, "asciicast version " + version->dump() + ", not 2");
  const auto width = h.find("width");
  const auto height = h.find("height");
  if (width == h.end() || height == h.end() || !width->is_number_integer() ||
      !height->is_number_integer()) {
    refuse(line, "the header gives no screen size");
  }
  if (integer(*width) != 80 || integer(*height) != 25) {
    refuse(line, "a screen of " + width->dump() + " x " + height->dump() + ", not 80 x 25");
  }
  const auto own = h.find("zelmo");
  if (own == h.end() || !own->is_object()) refuse(line, "not a recording of the game (no \"zelmo\" in the header)");
  Header header;
  const auto seed = own->find("seed");
  if (seed == own->end() || !seed->is_number_unsigned() ||
      seed->get<std::uint64_t>() > 0xFFFFFFFFull) {
    refuse(line, "the seed is missing or out of range");
  }
  header.seed = seed->get<std::uint32_t>();
  const auto program = own->find("program");
  if (program == own->end() || !program->is_string() || program->get_ref<const std::string&>().size() > 64) {
    refuse(line, "the program's version is missing");
  }
  header.program = program->get<std::string>();
  const auto rules = own->find("rules");
  if (rules == own->end() || !rules->is_number_integer() || integer(*rules) < 1 ||
      integer(*rules) > 1000000) {
    refuse(line, "the version of the rules is missing or out of range");
  }
  header.rules = rules->get<int>();
  if (const auto daily = own->find("daily"); daily != own->end()) {
    // A real day of the calendar: the replay says its galaxy above every game's first question.
    const bool date = daily->is_string() && driver::parseDay(daily->get_ref<const std::string&>());
    if (!date) refuse(line, "the day of the galaxy is not a date");
    header.daily = daily->get<std::string>();
  }
  if (const auto scores = own->find("scores"); scores != own->end()) {
    if (scores->is_null()) {
      header.scores.reset();
    } else {
      if (!scores->is_string() || scores->get_ref<const std::string&>().size() > kLongestScores) {
        refuse(line, "the score file of the header is not one");
      }
      header.scores = unbase64(scores->get_ref<const std::string&>());
      if (!header.scores) refuse(line, "the score file of the header is not base64");
    }
  } else {
    header.scores = std::string();
  }
  if (const auto help = own->find("help"); help != own->end()) {
    if (!help->is_boolean()) refuse(line, "\"help\" is not true or false");
    header.help = help->get<bool>();
  }
  if (const auto stamp = h.find("timestamp"); stamp != h.end()) {
    if (!stamp->is_number_integer() || integer(*stamp) < 0 || integer(*stamp) > 253402300799LL) {
      refuse(line, "the timestamp is out of range");
    }
    header.timestamp = stamp->get<std::int64_t>();
  }
  return header;
}

}  // namespace

const char* programVersion() { return ZELMO_PROGRAM_VERSION; }

std::string headerLine(const Header& header) {
  // In the order asciinema writes them, the game's own object last.
  json own = {{"program", header.program}, {"seed", header.seed}, {"rules", header.rules}};
  if (header.daily) own["daily"] = *header.daily;
  own["scores"] = header.scores ? json(base64(*header.scores)) : json(nullptr);
  if (!header.help) own["help"] = false;
  json h = {{"version", 2},
            {"width", 80},
            {"height", 25},
            {"timestamp", header.timestamp},
            {"idle_time_limit", kIdleTimeLimit},
            {"title", "zelmo --seed " + std::to_string(header.seed)},
            {"env", {{"TERM", "xterm-256color"}}},
            {"zelmo", own}};
  return h.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// 83045 milliseconds of type 'o' begin the line as [83.045,"o"," with the fraction padded to three
// digits. The type goes in unescaped, and peek accepts only 'o', 'i' and 'm'.
std::string eventLine(std::uint64_t millis, char type, std::string_view data) {
  // "[SECONDS.MMM,"T","": written at every event, so by hand rather than through printf.
  char time[40];
  // The seconds of a 64-bit count of milliseconds have at most 17 digits. With the bracket before
  // and the ten characters after them that is 28, within the buffer, so the result of to_chars
  // needs no test.
  char* end = std::to_chars(time + 1, time + 24, millis / 1000).ptr;
  const auto ms = static_cast<unsigned>(millis % 1000);
  time[0] = '[';
  *end++ = '.';
  *end++ = static_cast<char>('0' + ms / 100);
  *end++ = static_cast<char>('0' + ms / 10 % 10);
  *end++ = static_cast<char>('0' + ms % 10);
  *end++ = ',';
  *end++ = '"';
  *end++ = type;
  *end++ = '"';
  *end++ = ',';
  *end++ = '"';
  std::string line;
  // Room for the data and some escapes, to spare reallocations; it is an estimate, and the string
  // grows when more is escaped.
  line.reserve(static_cast<std::size_t>(end - time) + data.size() + data.size() / 4 + 4);
  line.append(time, end);
  // The data is the game's own UTF-8: only the quote, the backslash and the control characters
  // need escaping (every event is written here, so this is the quick way of the JSON rules).
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : data) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (u < 0x20) {
      line += "\\u00";
      line += kHex[u >> 4];
      line += kHex[u & 15];
    } else {
      line += c;
    }
  }
  line += "\"]\n";
  return line;
}

Header readHeader(std::string_view line) { return headerOf(parseLine(line, 1, 3), 1); }

// Reads the header at once, so a reader that has been constructed has a valid one. The header must
// have its line end: unlike a cut last event, a cut header is an error. A file of just the header
// is accepted and has no events.
EventReader::EventReader(std::string_view text, const ReadLimits& limits)
    : text_(text), limits_(limits) {
  if (text.size() > limits.maxBytes) {
    throw NotARecording("too large (" + std::to_string(text.size()) + " bytes, at most " +
                        std::to_string(limits.maxBytes) + ")");
  }
  if (text.empty()) throw NotARecording("empty");
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) throw NotARecording("the header is cut short");
  std::string_view content = text.substr(0, end);
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  header_ = headerOf(parseLine(content, 1, 3), 1);
  at_ = end + 1;
}

const Event* EventReader::peek() {
  if (ready_) return &event_;
  if (ended_) return nullptr;
  while (at_ < text_.size()) {
    ++line_;
    const std::size_t line = line_;
    std::size_t end = text_.find('\n', at_);
    const bool whole = end != std::string_view::npos;
    if (!whole) end = text_.size();
    std::string_view content = text_.substr(at_, end - at_);
    at_ = end + 1;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    const bool nested = nesting(content) > 1;
    EventLine e(event_.data);
    if (nested || !json::sax_parse(content.begin(), content.end(), &e)) {
      // A last line without its line end was cut short by a crash in the middle of a write.
      if (!whole) {
        endsEarly_ = true;
        break;
      }
      refuse(line, nested ? "nested deeper than a recording's lines are"
                          : "not JSON (or not UTF-8)");
    }
    if (!e.isEvent()) refuse(line, "an event is not [time, type, data]");
    const double seconds = e.time();
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kLongestTime) {
      refuse(line, "the time is out of range");
    }
    const std::string& type = e.type();
    if (type != "o" && type != "i" && type != "m" && type != "f") {
      refuse(line, "an event of unknown type");
    }
    // To the nearest millisecond, halves up (the time is 0 or more).
    const double millis = seconds * 1000;
    event_.millis = static_cast<std::uint64_t>(millis);
    if (millis - static_cast<double>(event_.millis) >= 0.5) ++event_.millis;
    if (event_.millis < last_) refuse(line, "the time runs backwards");
    last_ = event_.millis;
    event_.type = type[0];
    event_.line = line;
    if (event_.type == 'i') {
      if (event_.data.empty() || event_.data.size() > kLongestKey) refuse(line, "a key that is no key");
      if (++keys_ > limits_.maxKeys) {
        throw NotARecording("more than " + std::to_string(limits_.maxKeys) + " keys");
      }
    }
    ready_ = true;
    return &event_;
  }
  ended_ = true;
  return nullptr;
}

Cast readCast(std::string_view text, const ReadLimits& limits) {
  EventReader reader(text, limits);
  Cast cast;
  cast.header = reader.header();
  while (const Event* e = reader.peek()) {
    cast.events.push_back(*e);
    reader.take();
  }
  // Asked after the loop, because the reader learns of a cut last line only when peek gets there.
  cast.endsEarly = reader.endsEarly();
  return cast;
}

// Drops the fraction of a second and shows hours only from 3600 seconds on: 65999 gives "1:05" and
// 3725000 gives "1:02:05".
std::string clockText(std::uint64_t millis) {
  const std::uint64_t s = millis / 1000;
  char text[32];
  if (s >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  }
  return text;
}

}  // namespace recording
