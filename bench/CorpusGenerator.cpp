// Writes a corpus of map files, as an archive of maps holds them, for the
// benchmarks of keldormap:
//
//   corpus_generator DIR COUNT [SEED]
//
// COUNT maps in DIR/000/ to DIR/NNN/, a hundred to a folder, the same bytes
// for the same seed. Each map has every section kind: a size of 32 to 128
// each way, a tile map of varied terrain, eight players and 20 to 2,000
// units. Three maps in 97 are damaged: cut short in their units, with stray
// bytes between two sections, or with a last section whose length runs past
// the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"

namespace {

using keldorscan::fixtures::Bytes;
using keldorscan::fixtures::join;
using keldorscan::fixtures::le16;
using keldorscan::fixtures::MapBuilder;
using keldorscan::fixtures::text;
using keldorscan::fixtures::UnitRecord;

constexpr const char* kWords[] = {"NORTH", "SOUTH", "ISLAND", "RIVER",  "PASS",
                                  "GOLD",  "RIDGE", "FOREST", "CROSS",  "BAY",
                                  "TWO",   "FOUR",  "EIGHT",  "PLAYER", "CLASH"};

class CorpusMaps {
 public:
  explicit CorpusMaps(std::uint64_t seed) : random_(seed) {}

  MapBuilder next(std::size_t index) {
    const auto rows = static_cast<std::uint16_t>(between(32, 128));
    const auto columns = static_cast<std::uint16_t>(between(32, 128));
    MapBuilder map;
    map.section("TYPE", join({text("KELDOR MAP"), Bytes{0, 0}}))
        .section("VER ", le16(17))
        .section("DESC", text(description(index)))
        .section("ERA ", le16(static_cast<std::uint16_t>(between(0, 2))))
        .dimensions(rows, columns)
        .tiles(tiles(rows, columns));
    players(map);
    const std::size_t unitsBefore = map.size() + 8;
    map.units(units(rows, columns));

    switch (index % 97) {
      case 13:
        map.cutAt(unitsBefore + between(0, map.size() - unitsBefore));
        break;
      case 41:
        // After "TYPE" (20 bytes) and "VER " (10).
        return MapBuilder()
            .raw(Bytes(map.bytes().begin(), map.bytes().begin() + 30))
            .raw(Bytes(static_cast<std::size_t>(between(1, 64)), 0xA5))
            .raw(Bytes(map.bytes().begin() + 30, map.bytes().end()));
      case 77:
        return MapBuilder(map).sectionWithLength("DESC", 1u << 30, text("RUNS PAST THE END"));
      default:
        break;
    }
    return map;
  }

 private:
  std::size_t between(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(random_);
  }

  std::string description(std::size_t index) {
    std::string words = "MAP " + std::to_string(index) + ":";
    for (std::size_t i = between(2, 8); i > 0; --i) {
      words += " ";
      words += kWords[between(0, std::size(kWords) - 1)];
    }
    return words;
  }

  // Patches of one terrain, in runs along the rows, as real maps have them.
  std::vector<std::uint16_t> tiles(std::uint16_t rows, std::uint16_t columns) {
    constexpr std::uint16_t kKinds[][2] = {{16, 4},  {0, 16},   {20, 60},    {80, 32},
                                           {112, 3}, {115, 29}, {1201, 300}, {1750, 252}};
    std::vector<std::uint16_t> values(std::size_t{rows} * columns);
    std::size_t kind = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (between(0, 15) == 0) kind = between(0, std::size(kKinds) - 1);
      values[i] = static_cast<std::uint16_t>(kKinds[kind][0] + between(0, kKinds[kind][1] - 1));
    }
    return values;
  }

  void players(MapBuilder& map) {
    Bytes races;
    Bytes owners;
    Bytes ais;
    Bytes gold;
    Bytes lumber;
    Bytes oil;
    const std::size_t playing = between(2, 8);
    for (std::size_t n = 0; n < 16; ++n) {
      owners.push_back(static_cast<std::uint8_t>(n < playing ? (n == 0 ? 5 : 4) : 3));
      if (n >= 8) continue;
      races.push_back(static_cast<std::uint8_t>(n % 2));
      ais.push_back(static_cast<std::uint8_t>(n % 2 == 0 ? 0 : 25));
      const auto append = [](Bytes& to, std::size_t value) {
        const Bytes word = le16(static_cast<std::uint16_t>(value));
        to.insert(to.end(), word.begin(), word.end());
      };
      append(gold, between(0, 10) * 1000);
      append(lumber, between(0, 10) * 500);
      append(oil, between(0, 10) * 500);
    }
    map.section("SIDE", races)
        .section("OWNR", owners)
        .section("AIPL", ais)
        .section("SGLD", gold)
        .section("SLBR", lumber)
        .section("SOIL", oil);
  }

  std::vector<UnitRecord> units(std::uint16_t rows, std::uint16_t columns) {
    std::vector<UnitRecord> records(between(20, 2000));
    for (UnitRecord& unit : records) {
      unit.x = static_cast<std::uint16_t>(between(0, columns - 1));
      unit.y = static_cast<std::uint16_t>(between(0, rows - 1));
      unit.type = static_cast<std::uint8_t>(between(0, 103));
      unit.owner = static_cast<std::uint8_t>(between(0, 9) == 0 ? 15 : between(0, 7));
      unit.value = static_cast<std::uint8_t>(between(0, 255));
      unit.extra = static_cast<std::uint8_t>(between(0, 3));
    }
    return records;
  }

  std::mt19937_64 random_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR COUNT [SEED]\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  CorpusMaps maps(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
  try {
    for (std::size_t i = 0; i < count; ++i) {
      char folder[32];
      std::snprintf(folder, sizeof folder, "%03zu", i / 100);
      char name[48];
      std::snprintf(name, sizeof name, "map%05zu.pud", i);
      const std::filesystem::path path = std::filesystem::path(directory) / folder / name;
      std::filesystem::create_directories(path.parent_path());
      maps.next(i).writeTo(path.string());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
