// Writes the example map files, made with the tests' map builder so that
// every map in the project comes from the project's own code.
//
//   make_examples DIR           the maps of examples/: DIR/example.pud, the
//                               map of the demo (32 x 64, three players);
//                               DIR/full.pud, a full 128 x 128 map of eight
//                               players; DIR/damaged.pud, the demo's map with
//                               stray bytes after its tiles and its unit list
//                               cut off inside a record
//   make_examples --bench DIR   DIR/terrain-128.pud, a full 128 x 128 map, and
//                               DIR/terrain-128-no-tiles.pud, the same with
//                               its tile data cut off, and
//                               DIR/varied-128.pud, 128 x 128 varied tiles
//                               with all sections and 2,000 units
//
// The terrain is an island drawn with integer arithmetic only, so that the
// bytes are the same on every machine: deep and shallow water, a coast, grass,
// a forest in the north-west and a ridge of rock in the east. The example
// map also holds two players with their units, a player to be rescued, and
// gold mines and oil patches.
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/MapBuilder.hpp"

namespace {

using keldorscan::fixtures::Bytes;
using keldorscan::fixtures::le16;
using keldorscan::fixtures::MapBuilder;
using keldorscan::fixtures::repeat;
using keldorscan::fixtures::text;
using keldorscan::fixtures::UnitRecord;

// Tile values of each kind of terrain, as the picture shows them.
constexpr std::uint16_t kDeepWater = 16;  // "W"
constexpr std::uint16_t kShallows = 4;    // "`"
constexpr std::uint16_t kCoast = 40;      // "*"
constexpr std::uint16_t kGrass = 96;      // " "
constexpr std::uint16_t kTree = 112;      // "T", 112 to 114
constexpr std::uint16_t kRock = 120;      // "R"
constexpr std::uint16_t kDirt = 1300;     // ".", a track across the island

// The terrain at map row `r`, column `c` of a rows x columns map. Positions
// are scaled to a 128 x 128 square, so that the island keeps its shape at
// any size.
std::uint16_t terrainAt(int r, int c, int rows, int columns) {
  const int y = (2 * r + 1) * 64 / rows - 64;     // -64 to 63
  const int x = (2 * c + 1) * 64 / columns - 64;  // -64 to 63
  // The squared distance from the centre, made uneven by a few ripples.
  const int ripple = ((x * 7 + y * 3 + 640) % 23 - 11) * 18 + ((y * 5 + 640) % 13 - 6) * 25;
  const int distance = x * x + y * y + ripple;
  if (distance > 3000) return kDeepWater;
  if (distance > 2300) return kShallows;
  if (distance > 1850) return kCoast;

  // A ridge of rock running from the north-east towards the south.
  const int ridge = x - 18 - (y + 64) / 6;
  if (ridge >= 0 && ridge <= 4 && y > -36 && y < 28) return kRock;
  // A forest in the north-west, with a ragged edge.
  const int forestEdge = (x + 60) * (x + 60) / 40 + (y + 60) * (y + 60) / 30 + (x * y % 7);
  if (forestEdge < 110) return static_cast<std::uint16_t>(kTree + (r + c) % 3);
  // A track from the west coast to the ridge, rising to the east.
  const int track = y - (8 - x / 3);
  if (track >= -2 && track < 2 && ridge < 0) return kDirt;
  return kGrass;
}

std::vector<std::uint16_t> islandTiles(int rows, int columns) {
  std::vector<std::uint16_t> tiles;
  tiles.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) tiles.push_back(terrainAt(r, c, rows, columns));
  }
  return tiles;
}

// The header sections and the terrain of an island map of rows x columns.
MapBuilder islandMap(std::uint16_t rows, std::uint16_t columns, std::string_view description) {
  MapBuilder map;
  map.section("TYPE", text("KELDOR MAP"))
      .section("VER ", le16(17))
      .section("DESC", text(description))
      .section("ERA ", le16(0))
      .dimensions(rows, columns)
      .tiles(islandTiles(rows, columns));
  return map;
}

// One player's entries in the six player sections.
struct Player {
  std::uint8_t race = 0;        // 0 human, 1 orc
  std::uint8_t controller = 3;  // 4 computer, 5 person, 6 and 7 rescue; 3 nobody
  std::uint8_t ai = 0;          // 0 land attack, 1 passive, 25 sea attack, 26 air attack
  std::uint16_t gold = 0;
  std::uint16_t lumber = 0;
  std::uint16_t oil = 0;
};
using Players = std::array<Player, 8>;

// One byte or one little-endian word per player, from the field `of` picks.
template <typename Field>
Bytes perPlayer(const Players& players, Field of) {
  Bytes bytes;
  for (const Player& player : players) {
    const auto value = of(player);
    if constexpr (sizeof(value) == 1) {
      bytes.push_back(value);
    } else {
      const Bytes word = le16(value);
      bytes.insert(bytes.end(), word.begin(), word.end());
    }
  }
  return bytes;
}

// The six player sections; the controller section's second eight entries,
// which the report does not use, say nobody.
void addPlayers(MapBuilder& map, const Players& players) {
  map.section("SIDE", perPlayer(players, [](const Player& p) { return p.race; }))
      .section("OWNR", keldorscan::fixtures::join(
                           {perPlayer(players, [](const Player& p) { return p.controller; }),
                            repeat(3, 8)}))
      .section("AIPL", perPlayer(players, [](const Player& p) { return p.ai; }))
      .section("SGLD", perPlayer(players, [](const Player& p) { return p.gold; }))
      .section("SLBR", perPlayer(players, [](const Player& p) { return p.lumber; }))
      .section("SOIL", perPlayer(players, [](const Player& p) { return p.oil; }));
}

constexpr std::uint8_t kHuman = 0;
constexpr std::uint8_t kOrc = 1;
constexpr std::uint8_t kComputer = 4;
constexpr std::uint8_t kPerson = 5;
constexpr std::uint8_t kRescuePassive = 6;
constexpr std::uint8_t kRescueActive = 7;
constexpr std::uint8_t kLandAttack = 0;
constexpr std::uint8_t kPassive = 1;
constexpr std::uint8_t kSeaAttack = 25;
constexpr std::uint8_t kAirAttack = 26;
constexpr std::uint8_t kNeutral = 15;  // the owner of mines, patches and critters

// Two players on the island, a third to be rescued, five seats left empty
// (controller 3), and the neutral gold mines, oil patches and a critter
// (owner 15).
void addPlayersAndUnits(MapBuilder& map) {
  addPlayers(map,
             {{
                 {.race = kHuman, .controller = kPerson, .gold = 2000, .lumber = 1000, .oil = 1000},
                 {.race = kOrc, .controller = kComputer, .gold = 1500, .lumber = 1000, .oil = 500},
                 {.race = kHuman, .controller = kRescuePassive, .ai = kPassive},
                 {.race = kOrc},
                 {.race = kHuman},
                 {.race = kOrc},
                 {.race = kHuman},
                 {.race = kOrc},
             }});
  map.units({
      {.x = 20, .y = 14, .type = 94, .owner = 0},  // Human Start Location
      {.x = 21, .y = 15, .type = 74, .owner = 0},  // Town Hall
      {.x = 23, .y = 16, .type = 2, .owner = 0},   // Peasant
      {.x = 24, .y = 16, .type = 2, .owner = 0},
      {.x = 23, .y = 17, .type = 2, .owner = 0},
      {.x = 25, .y = 14, .type = 0, .owner = 0},   // Footman
      {.x = 19, .y = 18, .type = 58, .owner = 0},  // Farm
      {.x = 42, .y = 12, .type = 95, .owner = 1},  // Orc Start Location
      {.x = 43, .y = 13, .type = 75, .owner = 1},  // Great Hall
      {.x = 45, .y = 14, .type = 3, .owner = 1},   // Peon
      {.x = 45, .y = 15, .type = 3, .owner = 1},
      {.x = 40, .y = 11, .type = 1, .owner = 1},                        // Grunt
      {.x = 41, .y = 15, .type = 9, .owner = 1},                        // Troll Axethrower
      {.x = 46, .y = 11, .type = 59, .owner = 1},                       // Pig Farm
      {.x = 30, .y = 20, .type = 6, .owner = 2},                        // Knight, to be rescued
      {.x = 28, .y = 10, .type = 92, .owner = kNeutral, .value = 40},   // Gold Mine
      {.x = 35, .y = 22, .type = 92, .owner = kNeutral, .value = 255},  // Gold Mine
      {.x = 6, .y = 4, .type = 93, .owner = kNeutral, .value = 20},     // Oil Patch
      {.x = 58, .y = 28, .type = 93, .owner = kNeutral, .value = 10},   // Oil Patch
      {.x = 33, .y = 16, .type = 57, .owner = kNeutral},                // Critter
  });
}

constexpr std::string_view kExampleDescription =
    "AN ISLAND IN A NARROW SEA: FOREST TO THE NORTH-WEST, ROCK TO THE EAST";

MapBuilder exampleMap() {
  MapBuilder map = islandMap(32, 64, kExampleDescription);
  addPlayersAndUnits(map);
  return map;
}

// Eight players around the island, each with a start location, a hall and
// two workers, and a gold mine beside each; oil in the four corners of the
// sea, two critters in the middle.
MapBuilder fullMap() {
  constexpr std::array<std::array<int, 2>, 8> kPlaces = {
      {{64, 28}, {89, 39}, {100, 64}, {89, 89}, {64, 100}, {39, 89}, {28, 64}, {39, 39}}};
  constexpr std::array<std::uint8_t, 8> kControllers = {kPerson,       kComputer,     kComputer,
                                                        kComputer,     kComputer,     kComputer,
                                                        kRescueActive, kRescuePassive};
  constexpr std::array<std::uint8_t, 8> kAis = {kPassive,    kLandAttack, kSeaAttack, kAirAttack,
                                                kLandAttack, kPassive,    kPassive,   kPassive};
  constexpr std::uint8_t kPeasant = 2, kPeon = 3, kTownHall = 74, kGreatHall = 75;
  constexpr std::uint8_t kHumanStart = 94, kOrcStart = 95;
  constexpr std::uint8_t kGoldMine = 92, kOilPatch = 93, kCritter = 57;

  Players players;
  std::vector<UnitRecord> units;
  for (std::size_t n = 0; n < 8; ++n) {
    const bool orc = n % 2 == 1;
    const bool rescue = kControllers[n] >= kRescuePassive;
    players[n] = {.race = orc ? kOrc : kHuman,
                  .controller = kControllers[n],
                  .ai = kAis[n],
                  .gold = static_cast<std::uint16_t>(rescue ? 0 : 5000),
                  .lumber = static_cast<std::uint16_t>(rescue ? 0 : 2000),
                  .oil = static_cast<std::uint16_t>(rescue ? 0 : 1500)};
    const auto at = [&](int dx, int dy, std::uint8_t type, std::uint8_t owner,
                        std::uint8_t value = 0) {
      units.push_back({.x = static_cast<std::uint16_t>(kPlaces[n][0] + dx),
                       .y = static_cast<std::uint16_t>(kPlaces[n][1] + dy),
                       .type = type,
                       .owner = owner,
                       .value = value});
    };
    const auto owner = static_cast<std::uint8_t>(n);
    at(0, 0, orc ? kOrcStart : kHumanStart, owner);
    at(-4, -4, orc ? kGreatHall : kTownHall, owner);
    at(3, 0, orc ? kPeon : kPeasant, owner);
    at(0, 3, orc ? kPeon : kPeasant, owner);
    at(-8, 2, kGoldMine, kNeutral, static_cast<std::uint8_t>(60 + 10 * n));
  }
  for (const std::uint16_t y : {6, 121}) {
    for (const std::uint16_t x : {6, 121}) {
      units.push_back({.x = x, .y = y, .type = kOilPatch, .owner = kNeutral, .value = 50});
    }
  }
  units.push_back({.x = 64, .y = 64, .type = kCritter, .owner = kNeutral});
  units.push_back({.x = 60, .y = 70, .type = kCritter, .owner = kNeutral});

  MapBuilder map = islandMap(128, 128, "A FULL 128 X 128 ISLAND FOR EIGHT PLAYERS");
  addPlayers(map, players);
  map.units(units);
  return map;
}

// The demo's map with 40 stray bytes between its tile map and its player
// sections, and the file cut off 21 bytes before its end: the last two unit
// records are missing, and of the one before them only the x coordinate and
// one byte of y arrived.
MapBuilder damagedMap() {
  MapBuilder map =
      islandMap(32, 64, "THE EXAMPLE ISLAND WITH STRAY BYTES AND A UNIT LIST CUT SHORT");
  map.raw(repeat(0xEE, 40));
  addPlayersAndUnits(map);
  map.cutAt(map.size() - 21);
  return map;
}

// A 128 x 128 map as a real one is: every tile a value of its own within
// the island's terrain class, every header and player section, and 2,000
// units of every type code 0 to 103 and every owner (players 1 to 8 and the
// neutral one), at places spread over the map by a fixed sequence.
MapBuilder variedMap() {
  constexpr int kSide = 128;
  constexpr std::size_t kUnits = 2000;
  std::vector<std::uint16_t> tiles = islandTiles(kSide, kSide);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // Within each kind's range of values: deep water 16-19, shallows 0-15,
    // coast 20-79, grass 80-111, trees 112-114, rock 115-143, dirt 1201-1500.
    const auto vary = [&](std::uint16_t low, std::uint16_t count) {
      return static_cast<std::uint16_t>(low + (i * 2654435761U >> 7) % count);
    };
    switch (tiles[i]) {
      case kDeepWater:
        tiles[i] = vary(16, 4);
        break;
      case kShallows:
        tiles[i] = vary(0, 16);
        break;
      case kCoast:
        tiles[i] = vary(20, 60);
        break;
      case kGrass:
        tiles[i] = vary(80, 32);
        break;
      case kRock:
        tiles[i] = vary(115, 29);
        break;
      case kDirt:
        tiles[i] = vary(1201, 300);
        break;
      default:
        break;  // trees already vary
    }
  }
  Players players;
  for (std::size_t n = 0; n < players.size(); ++n) {
    players[n] = {.race = static_cast<std::uint8_t>(n % 2),
                  .controller = n == 0 ? kPerson : kComputer,
                  .ai = n % 2 == 0 ? kLandAttack : kSeaAttack,
                  .gold = static_cast<std::uint16_t>(1000 * (n + 1)),
                  .lumber = 1500,
                  .oil = static_cast<std::uint16_t>(500 * n)};
  }
  std::vector<UnitRecord> units;
  std::uint32_t state = 12345;
  const auto next = [&state] { return state = state * 1103515245U + 12345U, state >> 16; };
  for (std::size_t n = 0; n < kUnits; ++n) {
    const auto type = static_cast<std::uint8_t>(n % 104);
    const bool resource = type == 92 || type == 93;
    units.push_back(
        {.x = static_cast<std::uint16_t>(next() % kSide),
         .y = static_cast<std::uint16_t>(next() % kSide),
         .type = type,
         .owner = resource ? kNeutral : static_cast<std::uint8_t>(n % 9 == 8 ? kNeutral : n % 9),
         .value = static_cast<std::uint8_t>(resource ? 1 + next() % 255 : 0)});
  }
  MapBuilder map;
  map.section("TYPE", text("KELDOR MAP"))
      .section("VER ", le16(17))
      .section("DESC", text("BENCH: A 128 X 128 MAP OF VARIED TILES AND 2,000 UNITS"))
      .section("ERA ", le16(0))
      .dimensions(kSide, kSide);
  addPlayers(map, players);
  map.tiles(tiles).units(units);
  return map;
}

void writeBenchMaps(const std::string& dir) {
  const MapBuilder full = islandMap(128, 128, "BENCH: A FULL 128 X 128 ISLAND");
  full.writeTo(dir + "/terrain-128.pud");
  // The file ends right after the tile map's header: every tile read fails.
  MapBuilder cut = full;
  cut.cutAt(full.size() - 2 * 128 * 128);
  cut.writeTo(dir + "/terrain-128-no-tiles.pud");
  variedMap().writeTo(dir + "/varied-128.pud");
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] != "--bench") {
      exampleMap().writeTo(args[0] + "/example.pud");
      fullMap().writeTo(args[0] + "/full.pud");
      damagedMap().writeTo(args[0] + "/damaged.pud");
    } else if (args.size() == 2 && args[0] == "--bench") {
      writeBenchMaps(args[1]);
    } else {
      std::fputs("usage: make_examples DIR | make_examples --bench DIR\n", stderr);
      return 2;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_examples: %s\n", error.what());
    return 1;
  }
  return 0;
}
