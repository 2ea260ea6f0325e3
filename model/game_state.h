// GameState: the one record that holds every value of the game. Routines communicate only
// through it. Every number is a single-precision real, counts, codes and flags included;
// truth values are -1 (true) and 0 (false). Tables are indexed from 1 unless noted.
#pragma once

#include <string>

#include "model/numbers.h"

namespace model {

// Sector codes.
inline constexpr float kEmpty = 0;
inline constexpr float kShip = 1;
inline constexpr float kCruiser = 2;
inline constexpr float kBase = 3;
inline constexpr float kStar = 4;

// gameOver codes.
inline constexpr float kPlaying = 0;
inline constexpr float kLost = -1;
inline constexpr float kWon = -2;

// Devices (indexes of damage and deviceName).
inline constexpr int kWarpEngines = 1;
inline constexpr int kShortRangeSensor = 2;
inline constexpr int kLongRangeSensor = 3;
inline constexpr int kPhaserControl = 4;
inline constexpr int kPhotonTubes = 5;
inline constexpr int kComputerFiring = 6;
inline constexpr int kDamageReport = 7;

// Constants of the game.
inline constexpr int kSectorsPerSide = 8;  // also the largest quadrant index and warp factor
inline constexpr int kEnemySlots = 9;      // cruiser slots per quadrant; courses run below 9
inline constexpr int kDevices = 7;
inline constexpr int kScreens = 4;
inline constexpr float kEnemyEnergy = 200;    // a newly placed cruiser
inline constexpr float kEnergyPlain = 3000;   // ship energy without screens
inline constexpr float kEnergyScreens = 2000; // ship energy with screens
inline constexpr float kScreenFull = 250;
inline constexpr float kScreenBuckling = 100;
inline constexpr float kTorpedoStock = 10;
inline constexpr float kCommandAfterEntry = 1000;
inline constexpr float kDamagedWarpLimit = 0.2f;
inline constexpr int kRecordLength = 200;
inline constexpr int kHalfLength = 100;
inline constexpr int kTableEntries = 10;
inline constexpr int kEntryLength = 10;

struct EnemyShip {
  float row = 0;
  float col = 0;
  float energy = 0;  // above 0: a live cruiser; 0 or below: empty or destroyed
  friend bool operator==(const EnemyShip&, const EnemyShip&) = default;
};

using Grid = Table<Table<float, 1, 8>, 1, 8>;

struct GameState {
  // Start-up settings and tables, filled once by initTables (fillStartUpTables below).
  float textIndent = 0;
  float clearBetweenScreens = 0;
  Table<std::string, 0, 4> sectorSymbol;  // by sector code
  Table<std::string, 1, 7> deviceName;

  // Options of the current game.
  std::string wantsHelp;    // "Y" when instructions were asked for
  std::string shieldsMode;  // "Y" when playing with deflector screens
  float galaxySize = 0;     // quadrants per side, level + 4

  // Galaxy and clock.
  Grid galaxy;  // quadrant codes: hundreds cruisers, tens bases, ones stars
  float enemiesTotal = 0;
  float enemiesAtStart = 0;
  float basesTotal = 0;
  float startDate = 0;
  float stardate = 0;
  float timeLimit = 0;

  // The ship.
  float quadRow = 0;
  float quadCol = 0;
  float shipRow = 0;
  float shipCol = 0;
  float prevShipRow = 0;
  float prevShipCol = 0;
  float energy = 0;
  float fullEnergy = 0;
  float torpedoes = 0;
  Table<float, 1, 7> damage;        // 0 working, below 0 out of order
  Table<float, 1, 4> screenEnergy;  // below 0 the screen is down
  std::string condition;            // "DOCKED", " RED  ", "YELLOW" or "GREEN "

  // The current quadrant.
  Grid sector;  // sector codes 0..4, [row][col]
  Table<EnemyShip, 1, 9> enemies;
  float enemiesHere = 0;
  float basesHere = 0;
  float starsHere = 0;
  float enemyStartEnergy = 0;

  // Flow flags.
  float gameOver = 0;      // 0 playing, -1 lost, -2 won
  float leftQuadrant = 0;  // -1 after a warp move into another quadrant
  float turnDone = 0;      // -1 when a command ended the turn

  // Input, and values handed from one routine to another.
  std::string keyText;
  float command = 0;
  float course = 0;
  float stepRow = 0;
  float stepCol = 0;
  float warp = 0;
  float pickRow = 0;
  float pickCol = 0;
  float found = 0;
  float attackTotal = 0;
  float lastHit = 0;
  float trackRow = 0;
  float trackCol = 0;

  // The score file.
  Table<std::string, 1, 10> scoreTable;  // entry 10 the best rating, entry 1 the lowest
  float scoreRecordNo = 0;
  std::string scoreHalf;
  std::string fileBuffer;

  // Work values of single routines; none carries a meaning from one routine to another.
  float i = 0;
  float j = 0;
  float scratch = 0;
  float steps = 0;
  float torpRow = 0;
  float torpCol = 0;
  float hitContent = 0;
  float targetRow = 0;
  float targetCol = 0;
  float distance = 0;
  float rating = 0;
  Table<float, 1, 3> scanCell;
  float rollValue = 0;
};

// The start-up tables: the symbol of each sector code on the short range scan, and the names of
// the seven devices (the first six 12 characters wide, as the damage panel lines them up).
inline constexpr const char* kSectorSymbols[] = {".", "F", "G", "B", "*"};
inline constexpr const char* kDeviceNames[] = {"WARP ENGINES", "S.R. SENSOR ", "L.R. SENSOR ",
                                               "PHASER CNTRL", "PHOTON TUBES", "C.P. FIRING ",
                                               "Damaged Report"};

// The start-up settings and tables that stay the same through a whole run of the program: an
// indent of one column for the pages, a clear screen before each page, the two tables above.
inline void fillStartUpTables(GameState& s) {
  s.textIndent = 1;
  s.clearBetweenScreens = kTrue;
  for (int code = 0; code <= 4; ++code) s.sectorSymbol[code] = kSectorSymbols[code];
  for (int k = 1; k <= kDevices; ++k) s.deviceName[k] = kDeviceNames[k - 1];
}

}  // namespace model
