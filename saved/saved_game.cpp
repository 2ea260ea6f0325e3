// The saved game's file format: the writer, and the reader that refuses whatever a game at its
// command prompt could not have written.
#include "saved/saved_game.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

namespace saved {

namespace {

constexpr std::string_view kMagic = "ZELMOSAV";
constexpr std::size_t kHeader = 8 + 2 + 4;  // magic, version, body length
constexpr std::size_t kChecksum = 4;
constexpr std::size_t kLongestText = 1000;
constexpr std::size_t kCells = static_cast<std::size_t>(console::kRows) * console::kCols;

// Every field of the game record, in the file's order, handed to visit: the writer and the
// reader walk the same list, so they cannot disagree.
template <class State, class Visit>
void eachField(State& s, Visit&& visit) {
  visit(s.textIndent);
  visit(s.clearBetweenScreens);
  for (auto& x : s.sectorSymbol) visit(x);
  for (auto& x : s.deviceName) visit(x);
  visit(s.wantsHelp);
  visit(s.shieldsMode);
  visit(s.galaxySize);
  for (auto& row : s.galaxy) {
    for (auto& x : row) visit(x);
  }
  visit(s.enemiesTotal);
  visit(s.enemiesAtStart);
  visit(s.basesTotal);
  visit(s.startDate);
  visit(s.stardate);
  visit(s.timeLimit);
  visit(s.quadRow);
  visit(s.quadCol);
  visit(s.shipRow);
  visit(s.shipCol);
  visit(s.prevShipRow);
  visit(s.prevShipCol);
  visit(s.energy);
  visit(s.fullEnergy);
  visit(s.torpedoes);
  for (auto& x : s.damage) visit(x);
  for (auto& x : s.screenEnergy) visit(x);
  visit(s.condition);
  for (auto& row : s.sector) {
    for (auto& x : row) visit(x);
  }
  for (auto& e : s.enemies) {
    visit(e.row);
    visit(e.col);
    visit(e.energy);
  }
  visit(s.enemiesHere);
  visit(s.basesHere);
  visit(s.starsHere);
  visit(s.enemyStartEnergy);
  visit(s.gameOver);
  visit(s.leftQuadrant);
  visit(s.turnDone);
  visit(s.keyText);
  visit(s.command);
  visit(s.course);
  visit(s.stepRow);
  visit(s.stepCol);
  visit(s.warp);
  visit(s.pickRow);
  visit(s.pickCol);
  visit(s.found);
  visit(s.attackTotal);
  visit(s.lastHit);
  visit(s.trackRow);
  visit(s.trackCol);
  for (auto& x : s.scoreTable) visit(x);
  visit(s.scoreRecordNo);
  visit(s.scoreHalf);
  visit(s.fileBuffer);
  visit(s.i);
  visit(s.j);
  visit(s.scratch);
  visit(s.steps);
  visit(s.torpRow);
  visit(s.torpCol);
  visit(s.hitContent);
  visit(s.targetRow);
  visit(s.targetCol);
  visit(s.distance);
  visit(s.rating);
  for (auto& x : s.scanCell) visit(x);
  visit(s.rollValue);
}

class Writer {
 public:
  void u8(unsigned v) { out_ += static_cast<char>(v & 0xFF); }
  void u16(unsigned v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(v >> (8 * i));
  }
  void u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v));
    u32(static_cast<std::uint32_t>(v >> 32));
  }
  // The float's bits as they are (memcpy: the browser edition's library has no std::bit_cast).
  void operator()(float x) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    u32(bits);
  }
  void operator()(const std::string& text) {
    const std::size_t n = std::min(text.size(), kLongestText);
    u16(static_cast<unsigned>(n));
    out_.append(text, 0, n);
  }
  void bytes(std::string_view b) { out_ += b; }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  unsigned u8() {
    if (pos_ >= in_.size()) throw Refused("damaged");
    return static_cast<unsigned char>(in_[pos_++]);
  }
  unsigned u16() {
    const unsigned low = u8();
    return low | (u8() << 8);
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
    return v;
  }
  std::uint64_t u64() {
    const std::uint64_t low = u32();
    return low | (static_cast<std::uint64_t>(u32()) << 32);
  }
  void operator()(float& x) {
    const std::uint32_t bits = u32();
    std::memcpy(&x, &bits, sizeof x);
  }
  void operator()(std::string& text) {
    const std::size_t n = u16();
    if (n > kLongestText || in_.size() - pos_ < n) throw Refused("damaged");
    text.assign(in_.substr(pos_, n));
    pos_ += n;
  }
  // A length (4 bytes) and as many bytes.
  std::string block() {
    const std::uint32_t n = u32();
    if (in_.size() - pos_ < n) throw Refused("damaged");
    std::string b(in_.substr(pos_, n));
    pos_ += n;
    return b;
  }
  bool atEnd() const { return pos_ == in_.size(); }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
};

// Run-length packing: a count byte c below 128 is followed by c + 1 bytes as they are; a count
// byte c above 128 by one byte that stands 257 - c times (2 to 128).
void pack(Writer& w, std::string_view data) {
  std::size_t i = 0;
  auto runAt = [&](std::size_t at) {
    std::size_t n = 1;
    while (at + n < data.size() && n < 128 && data[at + n] == data[at]) ++n;
    return n;
  };
  while (i < data.size()) {
    const std::size_t run = runAt(i);
    if (run >= 3) {
      w.u8(static_cast<unsigned>(257 - run));
      w.u8(static_cast<unsigned char>(data[i]));
      i += run;
      continue;
    }
    std::size_t end = i;
    while (end < data.size() && end - i < 128 && runAt(end) < 3) ++end;
    w.u8(static_cast<unsigned>(end - i - 1));
    w.bytes(data.substr(i, end - i));
    i = end;
  }
}

std::string unpack(Reader& r, std::size_t size) {
  std::string data;
  while (data.size() < size) {
    const unsigned c = r.u8();
    if (c < 128) {
      for (unsigned k = 0; k <= c; ++k) data += static_cast<char>(r.u8());
    } else if (c > 128) {
      data.append(257 - c, static_cast<char>(r.u8()));
    }
    if (data.size() > size) throw Refused("damaged");
  }
  return data;
}

unsigned attrByte(const console::Attr& a) { return console::attributeByte(a); }

console::Attr attrOf(unsigned b) { return console::attrOfByte(b); }

bool whole(float x) { return std::isfinite(x) && model::whole(x) == x; }
bool within(float x, float lo, float hi) { return whole(x) && x >= lo && x <= hi; }

bool oneOf(const std::string& text, std::initializer_list<const char*> values) {
  return std::any_of(values.begin(), values.end(), [&](const char* v) { return text == v; });
}
bool sizeOneOf(const std::string& text, std::size_t a, std::size_t b) {
  return text.size() == a || text.size() == b;
}

// One part of a description: a number as a stream would show it (%g), or a text. Plain
// formatting, so that the program carries no stream or locale code for it.
template <class Part>
void describe(std::string& into, const Part& part) {
  if constexpr (std::is_floating_point_v<Part>) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(part));
    into += text;
  } else if constexpr (std::is_integral_v<Part>) {
    into += std::to_string(part);
  } else {
    into += part;
  }
}

// A description of a rule broken, with the values that break it.
template <class... Parts>
std::string broken(const Parts&... parts) {
  std::string why;
  (describe(why, parts), ...);
  return why;
}

// Whether the file's game could be one waiting at its command prompt: its record keeps the
// rules, and the screen and the clock are the game's.
bool sound(const SavedGame& game) {
  if (!brokenRule(game.state).empty()) return false;
  const console::Screen& screen = game.screen;
  return screen.cursorRow >= 1 && screen.cursorRow <= console::kRows && screen.cursorCol >= 1 &&
         screen.cursorCol <= console::kCols + 1 && !screen.editing && screen.border >= 0 &&
         screen.border <= 15 && game.clockStart < 86400;
}

}  // namespace

std::string brokenRule(const model::GameState& s) {
  bool finite = true;
  eachField(s, [&](const auto& field) {
    if constexpr (std::is_same_v<std::decay_t<decltype(field)>, float>) {
      finite = finite && std::isfinite(field);
    }
  });
  if (!finite) return "a value is not finite";

  // The start-up tables, set once and never changed.
  model::GameState startUp;
  model::fillStartUpTables(startUp);
  if (s.textIndent != startUp.textIndent ||
      s.clearBetweenScreens != startUp.clearBetweenScreens ||
      s.sectorSymbol != startUp.sectorSymbol || s.deviceName != startUp.deviceName) {
    return "the start-up tables changed";
  }

  // The game's options, its galaxy and its clock.
  if (!oneOf(s.wantsHelp, {"", "Y"}) || !oneOf(s.shieldsMode, {"", "Y"})) {
    return "an answer of the opening dialogue is neither Y nor empty";
  }
  if (!within(s.galaxySize, 4, 8)) return broken("galaxySize is ", s.galaxySize);
  const float n = s.galaxySize;
  const float mostCruisers = 9 * n * n;
  if (!within(s.enemiesAtStart, 1, mostCruisers) || !within(s.enemiesTotal, 1, s.enemiesAtStart)) {
    return broken(s.enemiesTotal, " of ", s.enemiesAtStart, " cruisers left");
  }
  if (s.basesTotal < 0 || s.basesTotal > n * n) return broken("basesTotal is ", s.basesTotal);
  if (!within(s.startDate, 2000, 3900) || static_cast<long>(s.startDate) % 100 != 0) {
    return broken("startDate is ", s.startDate);
  }
  if (!within(s.timeLimit, n * n + n, 2 * n * n - 1)) return broken("timeLimit is ", s.timeLimit);
  if (!within(s.stardate, s.startDate, s.startDate + s.timeLimit)) {
    return broken("stardate ", s.stardate, " is outside the game's time");
  }
  for (int r = 1; r <= model::kSectorsPerSide; ++r) {
    for (int c = 1; c <= model::kSectorsPerSide; ++c) {
      if (!within(s.galaxy[r][c], 0, 999)) {
        return broken("quadrant ", r, ",", c, " holds ", s.galaxy[r][c]);
      }
    }
  }
  float cruisers = 0;
  for (int r = 1; r <= static_cast<int>(n); ++r) {
    for (int c = 1; c <= static_cast<int>(n); ++c) cruisers += model::whole(s.galaxy[r][c] / 100);
  }
  if (cruisers != s.enemiesTotal) {
    return broken("the galaxy holds ", cruisers, " cruisers but enemiesTotal is ", s.enemiesTotal);
  }

  // The ship.
  for (float x : {s.quadRow, s.quadCol, s.shipRow, s.shipCol}) {
    if (!within(x, 1, model::kSectorsPerSide)) return "the ship is outside the galaxy";
  }
  for (float x : {s.prevShipRow, s.prevShipCol}) {
    if (!within(x, 0, model::kSectorsPerSide)) return "the ship's last sector is off the grid";
  }
  const bool screens = s.shieldsMode == "Y";
  if (s.fullEnergy != (screens ? model::kEnergyScreens : model::kEnergyPlain)) {
    return broken("fullEnergy is ", s.fullEnergy);
  }
  if (s.energy > s.fullEnergy || s.energy < -s.fullEnergy) return broken("energy is ", s.energy);
  if (!within(s.torpedoes, 0, model::kTorpedoStock)) return broken("torpedoes is ", s.torpedoes);
  // A storm takes at most 4 units at a move, and there is at most a move a year.
  for (float d : s.damage) {
    if (!within(d, -4 * (s.timeLimit + 1), 0)) return broken("a device's state is ", d);
  }
  for (float e : s.screenEnergy) {
    if (!within(e, -100000, model::kScreenFull)) return broken("a screen holds ", e);
  }
  if (!oneOf(s.condition, {"", "DOCKED", " RED  ", "YELLOW", "GREEN "})) {
    return "the condition is not one of the panel's";
  }

  // The quadrant.
  for (float x : {s.enemiesHere, s.basesHere, s.starsHere}) {
    if (!within(x, 0, 9)) return broken("a count of the quadrant is ", x);
  }
  int ships = 0;
  for (int r = 1; r <= model::kSectorsPerSide; ++r) {
    for (int c = 1; c <= model::kSectorsPerSide; ++c) {
      const float code = s.sector[r][c];
      if (!within(code, model::kEmpty, model::kStar)) {
        return broken("sector ", r, ",", c, " holds ", code);
      }
      ships += code == model::kShip ? 1 : 0;
    }
  }
  if (ships != 1) return broken(ships, " ship cells");
  if (s.sector[s.shipRow][s.shipCol] != model::kShip) {
    return broken("the ship is not at ", s.shipRow, ",", s.shipCol);
  }
  if (s.enemyStartEnergy != model::kEnemyEnergy) {
    return broken("enemyStartEnergy is ", s.enemyStartEnergy);
  }
  int live = 0;
  for (const model::EnemyShip& e : s.enemies) {
    if (!within(e.row, 0, model::kSectorsPerSide) || !within(e.col, 0, model::kSectorsPerSide) ||
        e.energy > s.enemyStartEnergy) {
      return "a cruiser slot is off the grid or over its energy";
    }
    live += e.energy > 0 ? 1 : 0;
  }
  // A quadrant beyond this galaxy's size (a warp move is held to the largest galaxy's) has no
  // code of its own.
  if (s.quadRow <= n && s.quadCol <= n) {
    if (static_cast<float>(live) != s.enemiesHere) {
      return broken(live, " live cruiser slots but enemiesHere is ", s.enemiesHere);
    }
    const float code = 100 * s.enemiesHere + 10 * s.basesHere + s.starsHere;
    if (s.galaxy[s.quadRow][s.quadCol] != code) {
      return broken("quadrant code ", s.galaxy[s.quadRow][s.quadCol], " but the counts make ",
                    code);
    }
  }

  // The flags: a game at its command prompt.
  if (s.gameOver != model::kPlaying) return broken("gameOver is ", s.gameOver);
  if (s.leftQuadrant != model::kFalse || s.turnDone != model::kFalse) {
    return "a flag of the last turn is still set";
  }

  // The values handed from one routine to another.
  if (!(within(s.command, 0, 9) || s.command == model::kCommandAfterEntry)) {
    return broken("command is ", s.command);
  }
  if (s.course != 0 && !(s.course >= 1 && s.course < 9)) return broken("course is ", s.course);
  if (std::fabs(s.stepRow) > 1.001f || std::fabs(s.stepCol) > 1.001f) {
    return "a course step is longer than a sector";
  }
  if (s.warp < 0 || s.warp > model::kSectorsPerSide) return broken("warp is ", s.warp);
  if (!within(s.pickRow, 0, model::kSectorsPerSide) ||
      !within(s.pickCol, 0, model::kSectorsPerSide)) {
    return "a sector picked is off the grid";
  }
  if (s.found != model::kTrue && s.found != model::kFalse) return "found is neither -1 nor 0";
  if (s.attackTotal < 0 || s.lastHit < 0) return "a hit is below 0";

  // The score file's values, as the last game's end left them (or as the program began).
  for (const std::string& entry : s.scoreTable) {
    if (!sizeOneOf(entry, 0, model::kEntryLength)) return "an entry of the top ten is cut";
  }
  if (!within(s.scoreRecordNo, 0, 5)) return broken("scoreRecordNo is ", s.scoreRecordNo);
  // The half as read, or the whole record as written back.
  if (!(sizeOneOf(s.scoreHalf, 0, model::kHalfLength) ||
        s.scoreHalf.size() == static_cast<std::size_t>(model::kRecordLength)) ||
      !sizeOneOf(s.fileBuffer, 0, model::kRecordLength)) {
    return "a record of the score file is cut";
  }
  return "";
}

// The CRC-32 of zip and PNG (reflected, polynomial 0xEDB88320), eight bytes a step: the game in
// progress is checked at every command prompt, and a byte at a time it cost more than the rest
// of writing it.
std::uint32_t crc32(std::string_view bytes) {
  using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
  const auto make = [](Tables& t) {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    // tables[k][n]: the CRC of byte n followed by k zero bytes.
    for (std::size_t k = 1; k < 8; ++k) {
      for (std::uint32_t n = 0; n < 256; ++n) {
        t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
      }
    }
  };
#ifdef __EMSCRIPTEN__
  // The browser's module has one thread, and the compiler would make the tables 8 KB of it that
  // no compression makes smaller: they are made at the first call instead.
  static Tables tables{};
  static bool made = false;
  if (!made) {
    make(tables);
    made = true;
  }
#else
  static const Tables tables = [&make] {
    Tables t{};
    make(t);
    return t;
  }();
#endif
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint32_t c = 0xFFFFFFFFu;
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint32_t low = c ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
    c = tables[7][low & 0xFF] ^ tables[6][(low >> 8) & 0xFF] ^ tables[5][(low >> 16) & 0xFF] ^
        tables[4][low >> 24] ^ tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^
        tables[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = tables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string writeSavedGame(const SavedGame& game) {
  Writer body;
  body.u32(game.seed);
  body.u64(game.randomState);
  body.u32(game.clockStart);
  body.u64(game.keysTaken);
  eachField(game.state, body);
  std::string characters;
  std::string colours;
  characters.reserve(kCells);
  colours.reserve(kCells);
  for (const auto& row : game.screen.cells) {
    for (const console::Cell& cell : row) {
      characters += static_cast<char>(cell.ch);
      colours += static_cast<char>(attrByte(cell.attr));
    }
  }
  pack(body, characters);
  pack(body, colours);
  const console::Screen& screen = game.screen;
  body.u8(static_cast<unsigned>(screen.cursorRow));
  body.u8(static_cast<unsigned>(screen.cursorCol));
  body.u8(screen.cursorVisible ? 1 : 0);
  body.u8(screen.editing ? 1 : 0);
  body.u8(static_cast<unsigned>(screen.border));
  body.u8(attrByte(game.colour));
  body(game.recording.file);
  body.u64(game.recording.bytes);
  body.u32(static_cast<std::uint32_t>(game.recording.tail.size()));
  body.bytes(game.recording.tail);
  body.u64(game.recording.millis);
  body.u32(game.recording.games);

  Writer file;
  file.bytes(kMagic);
  file.u16(kFormatVersion);
  file.u32(static_cast<std::uint32_t>(body.out().size()));
  file.bytes(body.out());
  file.u32(crc32(file.out()));
  return std::move(file.out());
}

SavedGame readSavedGame(std::string_view bytes) {
  if (bytes.substr(0, kMagic.size()) != kMagic.substr(0, std::min(bytes.size(), kMagic.size()))) {
    throw Refused("not a saved game");
  }
  if (bytes.size() < kHeader) throw Refused("truncated");
  Reader header(bytes.substr(kMagic.size()));
  const unsigned version = header.u16();
  // A game saved before recordings were kept goes on without one.
  if (version != kFormatVersion && version != 1) throw Refused("from another version");
  const std::uint32_t length = header.u32();
  if (bytes.size() - kHeader < static_cast<std::uint64_t>(length) + kChecksum) {
    throw Refused("truncated");
  }
  if (bytes.size() - kHeader > static_cast<std::uint64_t>(length) + kChecksum) {
    throw Refused("damaged");
  }
  const std::string_view checked = bytes.substr(0, kHeader + length);
  Reader sum(bytes.substr(kHeader + length));
  if (sum.u32() != crc32(checked)) throw Refused("damaged");

  Reader body(bytes.substr(kHeader, length));
  SavedGame game;
  game.seed = body.u32();
  game.randomState = body.u64();
  game.clockStart = body.u32();
  game.keysTaken = body.u64();
  eachField(game.state, body);
  const std::string characters = unpack(body, kCells);
  const std::string colours = unpack(body, kCells);
  std::size_t k = 0;
  for (auto& row : game.screen.cells) {
    for (console::Cell& cell : row) {
      cell.ch = static_cast<unsigned char>(characters[k]);
      cell.attr = attrOf(static_cast<unsigned char>(colours[k]));
      ++k;
    }
  }
  console::Screen& screen = game.screen;
  screen.cursorRow = static_cast<int>(body.u8());
  screen.cursorCol = static_cast<int>(body.u8());
  screen.cursorVisible = body.u8() != 0;
  screen.editing = body.u8() != 0;
  screen.border = static_cast<int>(body.u8());
  game.colour = attrOf(body.u8());
  if (version >= 2) {
    body(game.recording.file);
    game.recording.bytes = body.u64();
    game.recording.tail = body.block();
    game.recording.millis = body.u64();
    game.recording.games = body.u32();
  }
  if (!body.atEnd() || !sound(game)) throw Refused("damaged");
  return game;
}

}  // namespace saved
