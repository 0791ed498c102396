#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/MapBuilder.hpp"
#include "keldormap/info/InfoJson.hpp"
#include "keldormap/info/Sha256Digest.hpp"
#include "keldormap/model/MapDescription.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan::keldormap {
namespace {

using fixtures::MapBuilder;
using fixtures::UnitRecord;

// Keeps what it is given; refuses every write after the first `accepted`.
struct Collected final : ByteSink {
  explicit Collected(std::size_t accepted = SIZE_MAX) : accepted(accepted) {}
  bool write(std::span<const char> bytes) override {
    ++writes;
    if (writes > accepted) return false;
    text.append(bytes.data(), bytes.size());
    return true;
  }
  std::string failure() const override {
    return writes > accepted ? "No space left on device" : "";
  }
  std::size_t accepted;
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
  const Expected<MapFacts> told = writeInfoObject(out, "many.pud", decoder, JsonLayout::kLine);
  ASSERT_TRUE(told);
  const MapFacts& facts = *told;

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

// A sink that refuses bytes ends the object's writing, and the decoder's
// pass with it: nothing more is offered to it. So does one that refuses a
// table's row.
TEST(InfoJson, ARefusedWriteEndsTheObject) {
  MapBuilder map;
  map.units(std::vector<UnitRecord>(200000, UnitRecord{.x = 1, .y = 2}));
  testing::MemoryMapFile file(map.bytes());
  MapDecoder decoder(file, map.size());
  for (const std::size_t accepted : {0u, 1u, 3u}) {
    Collected out(accepted);
    const Expected<MapFacts> written = writeInfoObject(out, "full.pud", decoder, JsonLayout::kLine);
    // The sink's own failure says why.
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().text, "");
    EXPECT_EQ(out.writes, accepted + 1) << accepted;
    Collected error(accepted);
    EXPECT_EQ(writeInfoError(error, "gone.pud", "No such file or directory", JsonLayout::kLine),
              accepted > 0);
  }
  Collected whole;
  EXPECT_TRUE(writeInfoObject(whole, "full.pud", decoder, JsonLayout::kLine));

  const std::vector<FieldName> columns = FieldChoice::tableDefault().columns();
  InfoForm table;
  table.table = true;
  table.columns = columns;
  Collected refused(0);
  const Expected<MapFacts> row = writeInfoObject(refused, "full.pud", decoder, table);
  ASSERT_FALSE(row);
  EXPECT_EQ(row.error().text, "");
  Collected taken;
  EXPECT_TRUE(writeInfoObject(taken, "full.pud", decoder, table));
  EXPECT_EQ(taken.writes, 1u);
}

}  // namespace
}  // namespace keldorscan::keldormap

namespace keldorscan::keldormap {
namespace {

// A read that fails and a file shorter than its size at open: each is its
// problem code, and the object's hash is null, since not every byte was
// read.
TEST(InfoJson, AFailingReadHasItsCodeAndNoHash) {
  const MapBuilder map =
      MapBuilder().section("VER ", fixtures::le16(17)).dimensions(2, 2).tiles({1, 2, 3, 4});
  struct Case {
    const char* code;
    std::optional<std::uint64_t> unreadableFrom;
    std::uint64_t sizeAtOpen;
  };
  for (const Case& c : {Case{"file-unreadable", 12, map.size()},
                        Case{"file-changed", std::nullopt, map.size() + 100}}) {
    SCOPED_TRACE(c.code);
    testing::MemoryMapFile file(map.bytes());
    file.unreadableFrom = c.unreadableFrom;
    MapDecoder decoder(file, c.sizeAtOpen);
    Sha256Digest digest;
    decoder.digestWith(digest);
    Collected out;
    writeInfoObject(out, "map.pud", decoder, JsonLayout::kLine);
    rapidjson::Document document;
    document.Parse(out.text.c_str(), out.text.size());
    ASSERT_FALSE(document.HasParseError());
    EXPECT_TRUE(document["sha256"].IsNull());
    const auto& problems = document["problems"].GetArray();
    ASSERT_EQ(problems.Size(), 1u) << out.text;
    EXPECT_EQ(std::string(problems[0]["code"].GetString()), c.code);
  }
  // Read whole, the same map has the hash of its bytes (sha256sum's).
  testing::MemoryMapFile file(fixtures::Bytes{'a', 'b', 'c'});
  MapDecoder decoder(file, 3);
  Sha256Digest digest;
  decoder.digestWith(digest);
  MapSink none;
  EXPECT_EQ(decoder.decode(none).digest,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Every later pass gives it too.
  EXPECT_EQ(decoder.decode(none).digest,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace keldorscan::keldormap

namespace keldorscan::keldormap {
namespace {

// The seconds of each case worked out by hand from the date (days since
// 1970 times 86,400, plus the time of day).
TEST(ModifiedTime, IsRfc3339InUtcToTheSecondWithinTheYearsItCanWrite) {
  struct Case {
    std::optional<std::int64_t> seconds;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1'000'000'000, "2001-09-09T01:46:40Z"},
      {951'782'400, "2000-02-29T00:00:00Z"},  // a leap day of a century
      {-1, "1969-12-31T23:59:59Z"},           // before 1970: the day before
      {-86'400, "1969-12-31T00:00:00Z"},      // a whole day before
      {-86'401, "1969-12-30T23:59:59Z"},
      {-2'208'988'800, "1900-01-01T00:00:00Z"},  // 1900 is no leap year
      {-62'167'219'200, "0000-01-01T00:00:00Z"},
      {-62'167'219'201, std::nullopt},  // the year -1
      {253'402'300'799, "9999-12-31T23:59:59Z"},
      {253'402'300'800, std::nullopt},  // the year 10000
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
      {std::nullopt, std::nullopt},  // a pipe's bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(modifiedText(c.seconds), c.text) << (c.seconds ? *c.seconds : -0);
  }
}

}  // namespace
}  // namespace keldorscan::keldormap
