// Writes the maps that the browser tests make a catalog of, and a manifest of
// what each holds, for the tests to compare the pages with:
//
//   make_catalog_maps DIR
//
// DIR/maps/ gets maps of several sizes, tilesets and amounts of gold and oil, two maps
// of the same file name in different folders, a map cut short, and two maps
// whose description and file name are markup, script and a "javascript:" link
// meant to run in the page. DIR/manifest.json lists every map by its path
// below DIR with its rows, columns, players (their races and controllers),
// tileset, gold, oil, unit count
// and description.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"

namespace {

using keldorscan::fixtures::Bytes;
using keldorscan::fixtures::join;
using keldorscan::fixtures::le16;
using keldorscan::fixtures::MapBuilder;
using keldorscan::fixtures::repeat;
using keldorscan::fixtures::text;
using keldorscan::fixtures::UnitRecord;

constexpr std::uint8_t kFootman = 0;
constexpr std::uint8_t kGoldMine = 92;
constexpr std::uint8_t kOilPatch = 93;
constexpr std::uint8_t kStartLocation = 94;
constexpr std::uint8_t kNeutral = 15;

struct MapRecipe {
  std::string path;  // below DIR
  std::string description;
  std::uint16_t rows;
  std::uint16_t columns;
  int players;                // players 1 to `players` play (person, then computers)
  std::uint8_t goldMine;      // value of the one gold mine: gold is 2500 times it
  std::uint8_t oilPatch;      // value of the one oil patch
  int footmen;                // of player 1, besides its start location, the mine and the patch
  bool cutShort = false;      // the unit list loses its last footman and a half
  std::uint16_t tileset = 1;  // 0 forest, 1 winter, 2 wasteland
  bool rescue = false;        // the last player who plays is one to rescue
};

constexpr const char* kTilesetNames[] = {"forest", "winter", "wasteland"};

// Water at the edge, grass inside, a band of trees and of rock.
std::vector<std::uint16_t> terrain(int rows, int columns) {
  std::vector<std::uint16_t> tiles;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const bool edge = r == 0 || c == 0 || r == rows - 1 || c == columns - 1;
      std::uint16_t tile = 96;  // grass
      if (edge) {
        tile = 16;  // water
      } else if (r % 8 == 3) {
        tile = 112;  // trees
      } else if (c % 11 == 5) {
        tile = 120;  // rock
      }
      tiles.push_back(tile);
    }
  }
  return tiles;
}

Bytes playerBytes(int players, std::uint8_t playing, std::uint8_t resting, std::size_t count) {
  Bytes bytes;
  for (std::size_t player = 0; player < count; ++player) {
    bytes.push_back(static_cast<int>(player) < players ? playing : resting);
  }
  return bytes;
}

Bytes make(const MapRecipe& recipe) {
  Bytes owners;
  for (int player = 0; player < 16; ++player) {
    owners.push_back(player >= recipe.players ? 3 : (player == 0 ? 5 : 4));
  }
  if (recipe.rescue) owners[recipe.players - 1] = 6;
  Bytes races;
  for (int player = 0; player < 8; ++player) {
    races.push_back(static_cast<std::uint8_t>(player % 2));
  }
  std::vector<UnitRecord> units = {{2, 2, kStartLocation, 0, 0, 0},
                                   {3, 3, kGoldMine, kNeutral, recipe.goldMine, 0},
                                   {4, 5, kOilPatch, kNeutral, recipe.oilPatch, 0}};
  for (int footman = 0; footman < recipe.footmen; ++footman) {
    units.push_back({static_cast<std::uint16_t>(1 + footman % 8),
                     static_cast<std::uint16_t>(1 + footman / 8), kFootman, 0, 0, 0});
  }
  MapBuilder map;
  map.section("TYPE", join({text("KELDOR MAP"), repeat(0, 2)}))
      .section("VER ", le16(17))
      .section("DESC", join({text(recipe.description), repeat(0, 1)}))
      .section("OWNR", owners)
      .section("ERA ", le16(recipe.tileset))
      .section("DIM ", join({le16(recipe.rows), le16(recipe.columns)}))
      .section("SIDE", races)
      .section("SGLD", join({le16(2000), le16(1500), le16(1000), le16(500), repeat(0, 8)}))
      .section("SLBR", repeat(0, 16))
      .section("SOIL", repeat(0, 16))
      .section("AIPL", playerBytes(recipe.players, 0, 1, 8))
      .tiles(terrain(recipe.rows, recipe.columns))
      .units(units);
  if (recipe.cutShort) {
    map.cutAt(map.size() - 12);
  }
  return map.bytes();
}

// A JSON string of ASCII text, for the manifest.
std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (const char character : value) {
    if (character == '"' || character == '\\') {
      out += '\\';
    }
    out += character;
  }
  return out + "\"";
}

// The words of each player who plays, joined by commas.
template <typename Words>
std::string listed(const MapRecipe& recipe, Words words) {
  std::string list;
  for (int player = 0; player < recipe.players; ++player) {
    if (player > 0) list += ", ";
    list += words(player);
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_catalog_maps DIR\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // The hostile texts set a marker wherever they manage to run.
  const std::vector<MapRecipe> recipes = {
      {"maps/alpha.pud", "A small island for three", 32, 32, 3, 40, 20, 5, false, 0},
      {"maps/north/same.pud", "Same name, northern folder", 64, 64, 2, 10, 200, 12},
      {"maps/south/same.pud", "Same name, southern folder", 96, 64, 4, 200, 4, 30, false, 2, true},
      {"maps/solo.pud", "One against the land", 20, 24, 1, 8, 8, 2, false, 0},
      {"maps/big.pud", "The largest map, rich in gold", 128, 128, 8, 255, 100, 250},
      {"maps/damaged.pud", "Cut short in its unit list", 48, 40, 2, 60, 60, 3, true},
      {"maps/\"><img src=x onerror=\"document.body.dataset.pwned='name'\">.pud",
       "</td><script>document.body.dataset.pwned='script'</script>"
       "\"><img src=x onerror=\"document.body.dataset.pwned='img'\">",
       40, 50, 2, 1, 1, 1},
      {"maps/javascript:document.body.dataset.pwned='link'.pud",
       "javascript:document.body.dataset.pwned='description'", 36, 36, 2, 2, 2, 1},
  };
  try {
    std::string manifest = "[\n";
    for (const MapRecipe& recipe : recipes) {
      const std::filesystem::path path = folder / recipe.path;
      std::filesystem::create_directories(path.parent_path());
      MapBuilder().raw(make(recipe)).writeTo(path.string());
      const int units = recipe.footmen + 3 - (recipe.cutShort ? 2 : 0);
      if (manifest.size() > 2) {
        manifest += ",\n";
      }
      manifest +=
          "  {\"path\": " + quoted(recipe.path) +
          ", \"description\": " + quoted(recipe.description) +
          ", \"rows\": " + std::to_string(recipe.rows) +
          ", \"columns\": " + std::to_string(recipe.columns) +
          ", \"players\": " + std::to_string(recipe.players) +
          ", \"tileset\": " + quoted(kTilesetNames[recipe.tileset]) +
          ", \"gold\": " + std::to_string(recipe.goldMine * 2500) +
          ", \"oil\": " + std::to_string(recipe.oilPatch * 2500) +
          ", \"units\": " + std::to_string(units) +
          ", \"damaged\": " + (recipe.cutShort ? "true" : "false") + ", \"races\": [" +
          listed(recipe, [](int player) { return quoted(player % 2 == 0 ? "human" : "orc"); }) +
          "], \"controllers\": [" +
          listed(recipe,
                 [&recipe](int player) {
                   if (player == 0) return quoted("person");
                   return quoted(recipe.rescue && player == recipe.players - 1 ? "rescue (passive)"
                                                                               : "computer");
                 }) +
          "]}";
    }
    manifest += "\n]\n";
    std::ofstream out(folder / "manifest.json", std::ios::binary | std::ios::trunc);
    out << manifest;
    if (!out) {
      throw std::runtime_error("cannot write the manifest");
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_catalog_maps: %s\n", error.what());
    return 1;
  }
  return 0;
}
