// Writes the fuzzer's seed corpus: map files made by the fixture builder,
// one per file in the directory named by the first argument. They cover
// every section kind, well-formed and truncated, with lying lengths, known
// tags inside unknown payloads, and maps large enough to spill the unit sort.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"

namespace {

using namespace keldorscan::fixtures;

Bytes eightBytes(std::uint8_t first) {
  return {first, 2, 3, 4, 5, 6, 7, 8};
}

Bytes sixteenBytes(std::uint8_t first) {
  Bytes bytes(16);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

Bytes eightAmounts(std::uint16_t first) {
  Bytes bytes;
  for (std::uint16_t i = 0; i < 8; ++i) {
    const Bytes word = le16(static_cast<std::uint16_t>(first + 1000 * i));
    bytes.insert(bytes.end(), word.begin(), word.end());
  }
  return bytes;
}

std::vector<std::uint16_t> tileValues(std::size_t count) {
  // Blanks of every kind of terrain, trees among them.
  static constexpr std::uint16_t kSample[] = {0x0010, 0x0071, 0x0073, 0x0708, 0x07d2,
                                              0x0100, 0x0200, 0x0300, 0x0400, 0x0500,
                                              0x0600, 0x1000, 0x2000, 0x2020, 0xffff};
  std::vector<std::uint16_t> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = kSample[(i * 7) % std::size(kSample)];
  return values;
}

std::vector<UnitRecord> unitList(std::size_t count) {
  std::vector<UnitRecord> units(count);
  for (std::size_t i = 0; i < count; ++i) {
    units[i] = UnitRecord{.x = static_cast<std::uint16_t>((i * 37) % 128),
                          .y = static_cast<std::uint16_t>((i * 11) % 128),
                          .type = static_cast<std::uint8_t>((i * 13) % 110),
                          .owner = static_cast<std::uint8_t>(i % 16),
                          .value = static_cast<std::uint8_t>(i),
                          .extra = static_cast<std::uint8_t>(i % 3)};
  }
  units.push_back(UnitRecord{.x = 5, .y = 5, .type = 92, .owner = 15, .value = 255});
  units.push_back(UnitRecord{.x = 6, .y = 5, .type = 93, .owner = 15, .value = 40});
  return units;
}

// A whole map: header sections, players, a tile map of rows x columns, units.
MapBuilder wholeMap(std::uint16_t rows, std::uint16_t columns, std::size_t units) {
  MapBuilder map;
  map.section("TYPE", text(std::string("KELDOR MAP\0\0", 10)))
      .section("VER ", le16(17))
      .section("DESC", text("A map made for the fuzzer\tTAB\0NUL"))
      .section("OWNR", sixteenBytes(0))
      .section("ERA ", le16(2))
      .dimensions(rows, columns)
      .section("SIDE", eightBytes(0))
      .section("SGLD", eightAmounts(2000))
      .section("SLBR", eightAmounts(1000))
      .section("SOIL", eightAmounts(500))
      .section("AIPL", eightBytes(1))
      .tiles(tileValues(std::size_t{rows} * columns))
      .section("SQMX", repeat(0x41, 40))
      .units(unitList(units));
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::filesystem::path directory = argv[1];
  std::filesystem::create_directories(directory);
  std::vector<std::pair<std::string, MapBuilder>> seeds;
  const auto add = [&](std::string name, MapBuilder map) {
    seeds.emplace_back(std::move(name), std::move(map));
  };

  add("empty", MapBuilder());
  add("three-bytes", MapBuilder().raw(text("VER")));
  add("whole-small", wholeMap(4, 6, 5));
  add("whole-square", wholeMap(32, 32, 40));
  // More units than the fuzzer's sort budget holds: the sort spills.
  add("whole-spilling", wholeMap(8, 8, 1500));
  const MapBuilder whole = wholeMap(10, 12, 30);
  for (const std::size_t cut : {3u, 9u, 30u, 60u, 100u, 140u, 200u, 300u, 420u}) {
    add("whole-cut-" + std::to_string(cut), MapBuilder(whole).cutAt(cut));
  }
  for (const char* tag : {"TYPE", "VER ", "DESC", "ERA ", "DIM ", "SIDE", "OWNR", "AIPL", "SGLD",
                          "SLBR", "SOIL", "MTXM", "UNIT"}) {
    std::string name = std::string(tag);
    if (name.back() == ' ') name.pop_back();
    add("alone-" + name, MapBuilder().section(tag, sixteenBytes(0x20)));
    add("short-" + name, MapBuilder().sectionWithLength(tag, 3, {}));
    add("lying-" + name, MapBuilder().sectionWithLength(tag, 0xFFFFFFFF, sixteenBytes(1)));
  }
  // Escape sequences, whose only control byte is ESC (27), in a description.
  add("desc-escapes",
      MapBuilder().section("DESC", text("BOLD \x1b[1mMAP\x1b[0m, NO TITLE")).units({}));
  // A description longer than the buffer and longer than a line.
  add("long-desc", MapBuilder().section("DESC", repeat('d', 3000)).units({}));
  add("desc-4gib", MapBuilder().sectionWithLength("DESC", 0xFFFFFFFF, repeat('x', 200)));
  // Large claimed counts in small files.
  add("unit-claims-many",
      MapBuilder().sectionWithLength("UNIT", 0xFFFFFFF8, unitRecords(unitList(3))));
  add("tiles-claim-many", MapBuilder().dimensions(999, 999).sectionWithLength("MTXM", 0, {}));
  add("dimensions-wide", MapBuilder().dimensions(3, 999).tiles(tileValues(3 * 999)));
  // Known tags inside an unknown payload, and at odd offsets.
  add("nested-tags", MapBuilder()
                         .section("XXXX", join({text("zVER "), le32(2), le16(9), text("DIM ")}))
                         .raw(text("aUNI"))
                         .section("UNIT", unitRecords(unitList(2))));
  add("repeated-sections", MapBuilder()
                               .dimensions(2, 3)
                               .tiles(tileValues(6))
                               .dimensions(3, 2)
                               .tiles(tileValues(6))
                               .section("TYPE", text("AGAIN"))
                               .section("TYPE", text("AND AGAIN")));
  // Many tiny sections.
  MapBuilder tiny;
  for (int i = 0; i < 400; ++i) tiny.section(i % 2 ? "ABCD" : "SIDE", eightBytes(1));
  add("many-tiny", tiny);
  add("after-unit", MapBuilder().units(unitList(3)).tiles(tileValues(4)));

  for (const auto& [name, map] : seeds) map.writeTo((directory / name).string());
  std::printf("%zu seeds written to %s\n", seeds.size(), directory.string().c_str());
  return 0;
}
