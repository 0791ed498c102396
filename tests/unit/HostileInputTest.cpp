// Map files made to cost the pass as much as a small file can: lengths and
// counts that claim far more than the file holds, and many tiny sections.
// Each pass must end with its failing reads bounded, reading the file no
// more often than its size calls for; under the sanitizer build these runs
// also show that no read or line is placed outside its buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "classic/MapReport.hpp"
#include "classic/ReportWriter.hpp"
#include "classic/UnitListing.hpp"
#include "fixtures/MapBuilder.hpp"
#include "support/MemoryPlatform.hpp"

namespace keldorscan {
namespace {

using fixtures::Bytes;
using fixtures::le16;
using fixtures::MapBuilder;
using fixtures::repeat;
using fixtures::text;
using fixtures::UnitRecord;
using fixtures::unitRecords;

// Counts the read failures shown, keeping nothing else: a tile map without
// tiles shows about 100 MB of them.
class CountingConsole final : public Console {
 public:
  void clearScreen() override {}
  void show(std::string_view text) override {
    if (text == "ERROR READING FILE ") ++failedReads;
  }
  void showLine(std::string_view) override {}
  std::optional<std::string> readLine() override { return std::nullopt; }
  void showError(std::string_view) override {}
  void flush() override {}

  std::size_t failedReads = 0;
};

// Counts what the reader asks of the map file.
class CountingMapFile final : public MapFile {
 public:
  explicit CountingMapFile(Bytes bytes) : inner_(std::move(bytes)) {}
  ByteRead readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    ++reads;
    return inner_.readAt(offset, into);
  }
  bool close() override { return true; }

  std::size_t reads = 0;

 private:
  testing::MemoryMapFile inner_;
};

struct Pass {
  std::size_t failedReads = 0;
  std::size_t fileReads = 0;
  std::string report;
};

Pass runPass(const MapBuilder& map) {
  CountingConsole console;
  CountingMapFile file(map.bytes());
  Pass pass;
  ReportWriter report(std::make_unique<testing::MemoryReport>(pass.report));
  testing::MemorySortStorage storage;
  std::string inputName = "HOSTILE.PUD";
  inputName.resize(64, ' ');
  reportMapFile(console, file, inputName, report, UnitSortSettings{storage, 1 << 16});
  report.closeReport();
  pass.failedReads = console.failedReads;
  pass.fileReads = file.reads;
  return pass;
}

std::size_t lineCount(const std::string& report) {
  std::size_t lines = 0;
  for (std::size_t at = report.find("\r\n"); at != std::string::npos;
       at = report.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

// The file is read forward in blocks of the reader's 1 MiB window, and a read
// at or past its end is not passed to it again once the end is known.
void expectFewFileReads(const Pass& pass, std::size_t fileSize) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  EXPECT_LE(pass.fileReads, fileSize / kBlock + 4);
}

const std::vector<UnitRecord> kThreeUnits = {
    {.x = 1, .y = 2, .type = 92, .owner = 0, .value = 4},
    {.x = 3, .y = 4, .type = 1, .owner = 1, .value = 5},
    {.x = 5, .y = 6, .type = 93, .owner = 2, .value = 6},
};

TEST(HostileInput, UnitSectionClaimingHalfABillionRecordsReadsABoundedNumber) {
  const MapBuilder claimed =
      MapBuilder().sectionWithLength("UNIT", 536'870'911u * 8, unitRecords(kThreeUnits));
  const Pass pass = runPass(claimed);
  const Pass honest = runPass(MapBuilder().units(kThreeUnits));
  // The three records, then as many failed reads as the listing allows, each
  // reported and listed as a record of blanks.
  EXPECT_EQ(pass.failedReads, kMaxFailedUnitReads);
  EXPECT_EQ(lineCount(pass.report), lineCount(honest.report) + kMaxFailedUnitReads);
  expectFewFileReads(pass, claimed.size());
}

TEST(HostileInput, TileMapOfTheLargestSizeWithoutTileDataReportsEveryTile) {
  const MapBuilder map =
      MapBuilder().dimensions(999, 999).sectionWithLength("MTXM", 999 * 999 * 2, {});
  const Pass pass = runPass(map);
  // One failed read per tile, and the tag read after the section.
  EXPECT_EQ(pass.failedReads, 999u * 999 + 1);
  // The map size line, the ruler and 128 map rows, two blank lines, the summary.
  EXPECT_EQ(lineCount(pass.report), 1u + 129 + 2 + 4);
  EXPECT_NE(pass.report.find("TREE COUNT: 000000000000\r\n"), std::string::npos);
  expectFewFileReads(pass, map.size());
}

TEST(HostileInput, DescriptionClaimingFourGibibytesReadsWhatThereIs) {
  const Bytes payload = repeat('d', 300);
  const MapBuilder map = MapBuilder().sectionWithLength("DESC", 0xFFFFFFFF, payload);
  const Pass pass = runPass(map);
  // The payload comes up short; the tag after the claimed end is not there.
  EXPECT_EQ(pass.failedReads, 2u);
  EXPECT_TRUE(pass.report.starts_with(std::string(132, 'd') + "\r\n"));
  EXPECT_EQ(lineCount(pass.report), 1u + 4);
  expectFewFileReads(pass, map.size());
}

TEST(HostileInput, AMillionTinySectionsAreEachHandledOnce) {
  MapBuilder map;
  constexpr std::size_t kRounds = 125'000;
  for (std::size_t i = 0; i < kRounds; ++i) {
    map.section("TYPE", text("SCENARIO"))
        .section("VER ", le16(17))
        .section("SIDE", repeat(1, 8))
        .section("SGLD", repeat(2, 16))
        .dimensions(1, 1)
        .section("MTXM", le16(0x71))
        .section("ABCD", text("xyz"))
        .section("OWNR", repeat(3, 16));
  }
  map.units(kThreeUnits);
  const Pass pass = runPass(map);
  EXPECT_EQ(pass.failedReads, 0u);
  // Per round: the type, version and map size lines, and a picture of a
  // ruler, one row and two blank lines.
  const Pass lastRoundOnly = runPass(MapBuilder()
                                         .section("SIDE", repeat(1, 8))
                                         .section("SGLD", repeat(2, 16))
                                         .section("OWNR", repeat(3, 16))
                                         .units(kThreeUnits));
  EXPECT_EQ(lineCount(pass.report), kRounds * 7 + lineCount(lastRoundOnly.report));
  EXPECT_NE(pass.report.find("TREE COUNT: 000000125000\r\n"), std::string::npos);
  expectFewFileReads(pass, map.size());
}

}  // namespace
}  // namespace keldorscan
