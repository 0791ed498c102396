#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan::keldormap {
namespace {

using fixtures::MapBuilder;
using fixtures::UnitRecord;

struct Collected final : JsonBytes {
  void write(std::span<const char> bytes) override {
    text.append(bytes.data(), bytes.size());
    ++writes;
  }
  std::string text;
  std::size_t writes = 0;
};

// A map with more units, sections and problems than the first pass keeps:
// they are read again as they are written, in file order, all of them.
TEST(InfoJson, ManyUnitsSectionsAndProblemsStreamOutWhole) {
  MapBuilder map;
  // Each stray byte is a problem: a known section follows it.
  for (int i = 0; i < 5000; ++i) map.section("VER ", fixtures::le16(1)).raw({0xFF});
  std::vector<UnitRecord> units(70000);
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = {.x = static_cast<std::uint16_t>(i % 65536), .y = 1, .type = 92, .value = 1};
  }
  map.units(units);
  testing::MemoryMapFile file(map.bytes());
  MapDecoder decoder(file, map.size());
  Collected out;
  const MapFacts facts = writeInfoObject(out, "many.pud", decoder, JsonLayout::kLine);

  rapidjson::Document document;
  document.Parse(out.text.c_str(), out.text.size());
  ASSERT_FALSE(document.HasParseError());
  const auto& written = document["units"].GetArray();
  ASSERT_EQ(written.Size(), 70000u);
  EXPECT_EQ(written[69999]["x"].GetUint(), 69999u % 65536);
  EXPECT_EQ(document["sections"].GetArray().Size(), 5001u);
  EXPECT_EQ(document["problems"].GetArray().Size(), 5000u);
  EXPECT_EQ(facts.problems, 5000u);
  EXPECT_EQ(document["totals"]["gold"].GetUint64(), 70000u * 2500);
  // Handed on in blocks, not held whole.
  EXPECT_GT(out.writes, 50u);
}

}  // namespace
}  // namespace keldorscan::keldormap
